// The ChargePoint's serial block: every flow that tracks which station a store came from reads it before
// the pages, so it lives below both the flows and the Station page. No widgets here.
#pragma once

#include <QString>

namespace sd {

class TComChargeStation;

namespace chargepoint {

// Where the serial block lies, whatever the firmware.
inline constexpr qint64 kSerialAddress = 0;
inline constexpr qint64 kSerialLength = 32;

inline const QString kReadError = QStringLiteral(
    "Could not read the station information from the ChargePoint.\r\n\r\nCheck the connection.");

// The serial record (hex) as the read takes it; empty when it cannot be read.
QString readSerialRecord(TComChargeStation& com, unsigned SwVer);
// The serial it holds: its text before the first NUL (empty when not programmed).
QString serialOf(const QString& record);
// Text before the first NUL of a hex record; a record without a NUL holds no valid text.
QString textBeforeNul(const QString& record);

}  // namespace chargepoint

}  // namespace sd
