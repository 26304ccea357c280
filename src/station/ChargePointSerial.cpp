/*
 * Reads the ChargePoint's serial record from EEPROM and extracts its text. The hex record is
 * converted to text and cut at its first NUL; a record without a NUL gives empty text.
 */
#include "station/ChargePointSerial.h"

#include "link/Communicatie.h"
#include "link/Conversie.h"

namespace sd::chargepoint {

QString readSerialRecord(TComChargeStation& com, unsigned SwVer) {
    return com.ReadEEPROM(kChargePointAddress, SwVer, kSerialAddress, kSerialLength);
}

QString serialOf(const QString& record) {
    return textBeforeNul(record);
}

QString textBeforeNul(const QString& record) {
    const QString text = HexToText(record, false);
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? QString() : text.left(nul);
}

}  // namespace sd::chargepoint
