// Connector list data model and the station status words. Plain data, no link or widgets.
#pragma once

#include <QtGlobal>

#include <array>
#include <memory>

namespace sd {

// The ordinal is what goes on the wire as a reset type; the order is fixed by the firmware.
enum TCSStatus : quint8 {
    csstOnbekend,
    csstAccepted,
    csstAvailable,
    csstBlocked,
    csstConcurrentTx,
    csstConnectionTimeOut,
    csstConnectorLockFailure,
    csstDownloaded,
    csstDownloadFailed,
    csstExpired,
    csstFaulted,
    csstGroundFailure,
    csstHard,
    csstHeartBeatInterval,
    csstHighTemperature,
    csstInoperative,
    csstInstallationFailed,
    csstInstalled,
    csstInvalid,
    csstMeterValueSampleInterval,
    csstMode3Error,
    csstNoError,
    csstNotSupported,
    csstOccupied,
    csstOperative,
    csstOtherError,
    csstOverCurrentFailure,
    csstPowerMeterFailure,
    csstPowerSwitchFailure,
    csstProgramCardAdd,
    csstProgramCardFull,
    csstProgramCardRemove,
    csstProgramCardStart,
    csstProgramCardStop,
    csstReaderFailure,
    csstRejected,
    csstReserved,
    csstResetFailure,
    csstScheduled,
    csstSoft,
    csstUnavailable,
    csstUnderVoltage,
    csstUnknownMessageId,
    csstUnknownVendorId,
    csstUploaded,
    csstUploadFailed,
    csstWeakSignal,
    csstSoft_kvr,
    csstLightIntensity,
    csstDefaultChargingDelay,
    csstDifferential,
    csstFailed,
    csstFull,
    csstHashError,
    csstVersionMismatch,
    csstPending,
    csstEmergencyStop,
    csstEVDisconnected,
    csstHardReset,
    csstLocal,
    csstOther,
    csstPowerLoss,
    csstReboot,
    csstRemote,
    csstSoftReset,
    csstUnlockCommand,
    csstDeAuthorized,
    csstInternalError,
    csstLocalListConflict,
    csstOverVoltage,
    csstEVCommunicationError,
    csstPreparing,
    csstCharging,
    csstSuspendedEVSE,
    csstSuspendedEV,
    csstFinishing,
    csstRebootRequired,
    csstIdle,
    csstUploading,
    csstDownloading,
    csstInstalling,
    csstAbsolute,
    csstRecurring,
    csstRelative,
    csstDaily,
    csstWeekly,
    csstWatt,
    csstAmp,
    csstUnknown,
    csstChargePointMaxProfile,
    csstTxDefaultProfile,
    csstTxProfile,
    csstNotImplemented,
    csstUnlocked,
    csstUnlockFailed,
    csstDoorOpen,
    csstDoorClosed,
    csstInoperativeReset,
    csstNUMB_OF_STATUS_TYPES,
};

// One connector's settings.
class TConItem {
  public:
    TConItem() { Clear(); }
    // Resets every setting to its default; the time-out and the counter keep their values.
    void Clear();

    int ConNumber = 0;
    quint32 ConSerial = 0;
    int ConVersion = 0;
    int ConTimeOut = 0;
    int ConTeller = 0;
    int ConPhase = 0;
    int ConMeterAddress = 0;
    int ConRelay = 0;
    bool ConCableLock = false;
    bool ConProtectRelay = false;
    int ConRFCommunicatie = 0;
    quint32 ConrfSerial = 0;
    int ConrfType = 0;
    int ConCCID = 0;
    int ConInput1 = 0;
    int ConInput2 = 0;
    int ConCurrentAC = 0;
    int ConCurrentDC = 0;
    int ConPulsenKWH = 0;
    int ConConnectTimeOut = 0;
    int ConStatusBInterval = 0;
    int ConMeterValueSamp = 0;
    int ConLightIntensity = 0;
    int ConDefChargeDelay = 0;
    bool ConCarReconnect = false;
    bool ConELaadFunction = false;
    bool ConVirtualCardID = false;
    bool ConAuthorizeRemoteStart = false;
    bool ConAutoStart = false;
    bool ConAutoStop = false;
    bool ConSettingsReadPoint = false;
    bool ConSmartChargePause = false;
    bool ConUseBackend = false;
    bool ConCablePlugIn = false;
    int ConCCIDchecksum = 0;
    int ConCCIDversion = 0;
    bool ConServicePort = false;

  private:
    struct AllZero {};
    explicit TConItem(AllZero) {}
};

// Entry 0 is the ChargePoint, entries 1..20 the connector positions.
class TConList {
  public:
    static constexpr int kCount = 21;
    TConList();
    int Count() const { return kCount; }
    TConItem& GetItems(int index) const;
    // Replaces (and frees) the item at index.
    void SetItems(int index, std::unique_ptr<TConItem> item);
    // Exchanges two entries, as the Connectors page reorders positions.
    void Exchange(int a, int b);

  private:
    std::array<std::unique_ptr<TConItem>, kCount> items_;
};

}  // namespace sd
