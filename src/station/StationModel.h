// The Station page's model: the ChargePoint's serial number, firmware version, identity and model as read
// from the station, the model text being edited (it travels in configuration files), the page's part in
// Read ChargeStation, Restart, and the Upload Firmware button up to the update dialog. No widgets here: the
// page shows these values and paints what the model reports.
#pragma once

#include "platform/IniDocument.h"
#include "station/Flow.h"
#include "station/Operations.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace sd {

struct StationContext;
class TComChargeStation;

class StationModel : public QObject {
    Q_OBJECT
  public:
    // Keys of the store (section Station) and of the problems the model names.
    static const QString kSerial;
    static const QString kModel;
    static const QString kIdentity;
    static const QString kBuildNr;
    // Why the station information could not be read.
    static const QString kReadError;

    explicit StationModel(StationContext& ctx, QObject* parent = nullptr);

    // The page data store, as read from the station, and whether it was read.
    IniDocument& memData() { return memData_; }
    const IniDocument& memData() const { return memData_; }
    bool readFlag() const { return read_; }

    // The ChargePoint's serial record (hex) as the read takes it, empty when it cannot be read, and the
    // serial it holds (empty when not programmed).
    static QString ReadSerialRecord(TComChargeStation& com, unsigned SwVer);
    static QString serialOf(const QString& record);
    // The model a station without a serial is told by; empty when it cannot be read.
    static std::optional<QString> ReadModel(TComChargeStation& com, unsigned SwVer);
    // The station side of the read.
    bool ReadStation(QStringList& StationData, unsigned SwVer);
    void MemDataFromStation(const QStringList& StationData);
    void ProgressbarStation(bool read, bool readSettings, unsigned SwVer);
    // The store turned into the values shown, for this firmware version (a value the store lacks gets the
    // version's default).
    void MemDataToUI(unsigned swVersion);
    // The page's part in the whole-station read.
    PageRead reader();
    // Firmware versions that carry a build number.
    static bool hasBuildNumber(unsigned swVersion);

    // The values shown.
    const QString& serial() const { return serial_; }
    const QString& version() const { return version_; }
    const QString& identity() const { return identity_; }
    const QString& modelText() const { return model_; }
    // The model as edited: Open and Default set it, Save writes it.
    void setModelText(const QString& text);
    // The change rule of kIdentity and kModel: read from the station, and the value differs from the store.
    bool changed(const QString& key) const;
    // Save's rule for the model: one line of text a configuration file can carry, not empty unless the
    // station's own is (erased: not programmed). The problems found are also announced (problemsFound), so
    // the page marks the editor they name.
    Problems checkModel();
    // The model was read empty from the station and is still empty.
    bool modelNotProgrammed() const;

    // Restart: asked first, then the connectors twice and the whole station, a pause before each.
    Outcome Restart(FlowObserver& observer);

    // The Upload Firmware button up to the update dialog: the station's version, the image chosen (its
    // folder remembered) and the update module for it. Complete when the dialog is to follow; runs inside
    // the caller's busy scope, which the dialog shares.
    struct FirmwareChoice {
        Outcome outcome = Outcome::NoStation;
        unsigned swVersion = 0;
        QString path;
        int module = 0;
    };
    FirmwareChoice chooseFirmware(FlowObserver& observer);
    // An update ended well: the station runs the new firmware, so its version (and build number) are asked
    // again; the other values stay as they are.
    void readVersionAgain();

  Q_SIGNALS:
    // A value shown changed (a read, a file, an edit).
    void valuesChanged();
    void problemsFound(const sd::Problems& problems);

  private:
    StationContext& ctx_;
    IniDocument memData_;
    bool read_ = false;
    QString serial_;
    QString version_;
    QString identity_;
    QString model_;
};

}  // namespace sd
