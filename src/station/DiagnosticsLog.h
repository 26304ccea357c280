// The ChargePoint's diagnostics log: the flash image cut into records, the newest-record search, one row per
// record with typed values and the texts the export writes, and the tab-separated file (CR LF) written and
// read back. Plain functions, no widgets and no station traffic: the Station page, the viewer and the command
// line share them, and whoever reads the flash hands the text in.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <span>

namespace sd::diagnostics {

// ---- value tables: the station logs the row number ----

using NameTable = std::span<const char* const>;

// By ordinal the station status words; 0 has no name and 47 reads "Soft".
inline constexpr std::array<const char*, 98> kStatusNames{
    "",
    "Accepted",
    "Available",
    "Blocked",
    "ConcurrentTx",
    "ConnectionTimeOut",
    "ConnectorLockFailure",
    "Downloaded",
    "DownloadFailed",
    "Expired",
    "Faulted",  // 10
    "GroundFailure",
    "Hard",
    "HeartBeatInterval",
    "HighTemperature",
    "Inoperative",
    "InstallationFailed",
    "Installed",
    "Invalid",
    "MeterValueSampleInterval",
    "Mode3Error",  // 20
    "NoError",
    "NotSupported",
    "Occupied",
    "Operative",
    "OtherError",
    "OverCurrentFailure",
    "PowerMeterFailure",
    "PowerSwitchFailure",
    "ProgramCardAdd",
    "ProgramCardFull",  // 30
    "ProgramCardRemove",
    "ProgramCardStart",
    "ProgramCardStop",
    "ReaderFailure",
    "Rejected",
    "Reserved",
    "ResetFailure",
    "Scheduled",
    "Soft",
    "Unavailable",  // 40
    "UnderVoltage",
    "UnknownMessageId",
    "UnknownVendorId",
    "Uploaded",
    "UploadFailed",
    "WeakSignal",
    "Soft",
    "LightIntensity",
    "DefaultChargingDelay",
    "Differential",  // 50
    "Failed",
    "Full",
    "HashError",
    "VersionMismatch",
    "Pending",
    "EmergencyStop",
    "EVDisconnected",
    "HardReset",
    "Local",
    "Other",  // 60
    "PowerLoss",
    "Reboot",
    "Remote",
    "SoftReset",
    "UnlockCommand",
    "DeAuthorized",
    "InternalError",
    "LocalListConflict",
    "OverVoltage",
    "EVCommunicationError",  // 70
    "Preparing",
    "Charging",
    "SuspendedEVSE",
    "SuspendedEV",
    "Finishing",
    "RebootRequired",
    "Idle",
    "Uploading",
    "Downloading",
    "Installing",  // 80
    "Absolute",
    "Recurring",
    "Relative",
    "Daily",
    "Weekly",
    "Watt",
    "Amp",
    "Unknown",
    "ChargePointMaxProfile",
    "TxDefaultProfile",  // 90
    "TxProfile",
    "NotImplemented",
    "Unlocked",
    "UnlockFailed",
    "DoorOpen",
    "DoorClosed",
    "InoperativeReset",
};

inline constexpr std::array<const char*, 18> kSocketEvents{
    "Wi-Fi backend client open.",
    "Wi-Fi backend client closed.",
    "Wi-Fi backend server open.",
    "Wi-Fi backend server closed.",
    "Wi-Fi FTP command open.",
    "Wi-Fi FTP command closed.",
    "Wi-Fi FTP data open.",
    "Wi-Fi FTP data closed.",
    "Cellular backend client open.",
    "Cellular backend client closed.",
    "Cellular backend server open.",
    "Cellular backend server closed.",
    "Cellular FTP command open.",
    "Cellular FTP command close.",
    "Cellular FTP data open.",
    "Cellular FTP data closed.",
    "Bluetooth open.",
    "Bluetooth closed.",
};

inline constexpr std::array<const char*, 8> kWifiLinkStates{
    "Disconnected",
    "Disconnected: remote close",
    "Disconnected: out of range",
    "Disconnected: roaming",
    "Disconnected: security problems",
    "Disconnected: network disabled",
    "Connecting",
    "Connected",
};

inline constexpr std::array<const char*, 8> kLedColours{"Off",  "Green", "Red",    "Yellow",
                                                        "Blue", "Aqua",  "Purple", "White"};

inline constexpr std::array<const char*, 20> kTripTimes{
    "No trip",   "1 s AC",    "768 ms AC", "512 ms AC", "256 ms AC", "128 ms AC", "64 ms AC",
    "32 ms AC",  "16 ms AC",  "16 s DC",   "8 s DC",    "4 s DC",    "2 s DC",    "1 s DC",
    "512 ms DC", "256 ms DC", "128 ms DC", "64 ms DC",  "32 ms DC",  "16 ms DC",
};

// Rows 95..100 have no name.
inline constexpr std::array<const char*, 103> kConfigurationKeys{
    "AllowOfflineTxForUnknownId",
    "AuthorizationCacheEnabled",
    "AuthorizationKey",
    "AuthorizeRemoteTxRequests",
    "BlinkRepeat",
    "ChargeProfileMaxStackLevel",
    "ChargingScheduleAllowedChargingRateUnit",
    "ChargingScheduleMaxPeriods",
    "ClockAlignedDataInterval",
    "ConnectionTimeOut",
    "ConnectorPhaseRotation",  // 10
    "ConnectorPhaseRotationMaxLength",
    "ConnectorSwitch3to1PhaseSupported",
    "DefaultChargingDelay",
    "GetConfigurationMaxKeys",
    "HeartbeatInterval",
    "LightIntensity",
    "LocalAuthListEnabled",
    "LocalAuthListMaxLength",
    "LocalAuthorizeOffline",
    "LocalPreAuthorize",  // 20
    "MaxChargingProfilesInstalled",
    "MaxEnergyOnInvalidId",
    "MeterValuesAlignedData",
    "MeterValuesAlignedDataMaxLength",
    "MeterValueSampleInterval",
    "MeterValuesSampledData",
    "MeterValuesSampledDataMaxLength",
    "MinimumStatusDuration",
    "NumberOfConnectors",
    "ReserveConnectorZeroSupported",  // 30
    "ResetRetries",
    "SendLocalListMaxLength",
    "StopTransactionOnInvalidId",
    "StopTxnAlignedData",
    "StopTxnAlignedDataMaxLength",
    "StopTxnSampledData",
    "StopTxnSampledDataMaxLength",
    "SupportedFeatureProfiles",
    "SupportedFeatureProfilesMaxLength",
    "SupportedFileTransferProtocols",  // 40
    "TransactionMessageAttempts",
    "TransactionMessageRetryInterval",
    "UnlockConnectorOnEVSideDisconnect",
    "WebSocketPingInterval",
    "kvr_APNName",
    "kvr_APNPass",
    "kvr_APNUser",
    "kvr_AutoStart",
    "StopTransactionOnEVSideDisconnect",
    "kvr_CarReconnectCharge",  // 50
    "kvr_ConnectionInfo",
    "kvr_ConnectorCableLock",
    "kvr_ConnectorCcid",
    "kvr_ConnectorCcidAC",
    "kvr_ConnectorCcidDC",
    "kvr_ConnectorInput1",
    "kvr_ConnectorInput2",
    "kvr_ConnectorKWhMeterAddress",
    "kvr_ConnectorList",
    "kvr_ConnectorListOrder",  // 60
    "kvr_ConnectorProtectionRelay",
    "kvr_ConnectorPulsePerKWh",
    "kvr_ConnectorRelay",
    "kvr_DebugPort",
    "kvr_DebugValues",
    "kvr_DefaultChargingDelay",
    "kvr_ELaadFunction",
    "kvr_KVRFunction",
    "kvr_GPSValues",
    "kvr_LatestSecurityLayer",  // 70
    "kvr_LEDsIdleOff",
    "kvr_LEDsIdleOn",
    "kvr_LEDsIdleState",
    "kvr_MaxConnectors",
    "kvr_MaximumStationCurrent",
    "kvr_MinimizeServerLoad",
    "kvr_MinimumChargeCurrent",
    "kvr_Network",
    "kvr_OfflineStopTxAndUnlockOnEVSideDisconnect",
    "kvr_ProgramCards",  // 80
    "kvr_ProgramCardUse",
    "kvr_ResumeAfterReset",
    "kvr_SerialAsConnectorId",
    "kvr_ServerOCPP",
    "kvr_ServerPortOnChargeStation",
    "kvr_ServerURL",
    "kvr_ServicePort",
    "kvr_SkipAuthorize",
    "kvr_SmartChargePause",
    "kvr_StationIdentity",  // 90
    "kvr_SupportedMeasurands",
    "kvr_Trigger",
    "kvr_UseBackend",
    "kvr_WebSocketPongTimeOut",
    "",
    "",
    "",
    "",
    "",
    "",  // 100
    "Wi-Fi cleared",
    "Wi-Fi set",
};

// Message names of a debug record: OCPP below 128, the vendor's data transfers from 128 on.
inline constexpr std::array<const char*, 57> kOcppMessages{
    "",
    "/Authorize",
    "/AuthorizeResponse",
    "/BootNotification",
    "/BootNotificationResponse",
    "/CancelReservation",
    "/CancelReservationResponse",
    "/ChangeAvailability",
    "/ChangeAvailabilityResponse",
    "/ChangeConfiguration",
    "/ChangeConfigurationResponse",  // 10
    "/ClearCache",
    "/ClearCacheResponse",
    "/ClearChargingProfile",
    "/ClearChargingProfileResponse",
    "/DataTransfer",
    "/DataTransferResponse",
    "/DiagnosticsStatusNotification",
    "/DiagnosticsStatusNotificationResponse",
    "/FirmwareStatusNotification",
    "/FirmwareStatusNotificationResponse",  // 20
    "/GetCompositeSchedule",
    "/GetCompositeScheduleResponse",
    "/GetConfiguration",
    "/GetConfigurationResponse",
    "/GetDiagnostics",
    "/GetDiagnosticsResponse",
    "/GetLocalListVersion",
    "/GetLocalListVersionResponse",
    "/Heartbeat",
    "/HeartbeatResponse",  // 30
    "/MeterValues",
    "/MeterValuesResponse",
    "/RemoteStartTransaction",
    "/RemoteStartTransactionResponse",
    "/RemoteStopTransaction",
    "/RemoteStopTransactionResponse",
    "/ReserveNow",
    "/ReserveNowResponse",
    "/Reset",
    "/ResetResponse",  // 40
    "/SendLocalList",
    "/SendLocalListResponse",
    "/SetChargingProfile",
    "/SetChargingProfileResponse",
    "/StartTransaction",
    "/StartTransactionResponse",
    "/StatusNotification",
    "/StatusNotificationResponse",
    "/StopTransaction",
    "/StopTransactionResponse",  // 50
    "/TriggerMessage",
    "/TriggerMessageResponse",
    "/UnlockConnector",
    "/UnlockConnectorResponse",
    "/UpdateFirmware",
    "/UpdateFirmwareResponse",
};

inline constexpr std::array<const char*, 46> kVendorMessages{
    "",
    "kvrAPNGet",
    "kvrAPNSet",
    "kvrAPN",
    "kvrBTConnect",
    "kvrBTDisconnect",
    "kvrBTShow",
    "kvrCablePlugInNotification",
    "kvrClearConfiguration",
    "kvrClearDiagnostics",
    "kvrClearHistory",  // 10
    "kvrClearStation",
    "kvrConfigConnectorGet",
    "kvrConfigConnectorSet",
    "kvrConfigGlobalGet",
    "kvrConfigGlobalSet",
    "kvrConnectionInfo",
    "kvrConnectorsGet",
    "kvrConnectorsNotification",
    "kvrDataStatus",
    "kvrDataTrigger",  // 20
    "kvrDoorNotification",
    "kvrGPSGet",
    "kvrGPSNotification",
    "kvrLEDsIdleGet",
    "kvrLEDsIdleSet",
    "kvrMeterValues",
    "kvrProgramCardGet",
    "kvrProgramCardSet",
    "kvrReset",
    "kvrRFScan",  // 30
    "kvrServerGet",
    "kvrServerSet",
    "kvrServer",
    "kvrStatusNotification",
    "kvrTransactionLimits",
    "kvrWhiteListChange",
    "kvrWhiteListGet",
    "kvrWhiteListSet",
    "kvrWifiClear",
    "kvrWifiGet",  // 40
    "kvrWifiScan",
    "kvrWifiSet",
    "kvrWifiStatusGet",
    "kvrWifiStatusNotification",
    "TransactionDMC",
};

inline constexpr std::array<const char*, 44> kConnectorErrors{
    "No error.",
    "No car attached.",
    "Timeout on authorization.",
    "Start transaction denied.",
    "Lock not detected.",
    "-12V not detected.",
    "Short circuit on pilot signal.",
    "Earth leakage circuit breaker.",
    "Pole tilted.",
    "Connector 0000000 asks for an update.",
    "13A cable connected.",  // 10
    "Smart grid limitation.",
    "No unlock signal.",
    "No meter value available.",
    "Automatic fuse defect.",
    "Power relay defect.",
    "Overcurrent protection at 125%",
    "Overcurrent protection at 110%",
    "Status D is not supported.",
    "Connectors with different software.",
    "HTTP 500 for ",  // 20
    "CCID earth leakage detected.",
    "AC loss.",
    "Connector temperature over 70 degrees.",
    "Connector temperature over 80 degrees.",
    "G2 Connector 0000000 asks for an update.",
    "G3 Connector 0000000 asks for an update.",
    "Autostart without a valid idTag.",
    "SmartGrid Module connected.",
    "Resistor coding short circuited.",
    "G4 Connector 00000000 asks for an update.",  // 30
    "No connection with earth.",
    "High temperature on outlet.",
    "High temperature on inlet.",
    "High temperature on body.",
    "Inlet temperature sensor defect.",
    "DockConnector temperature rise too high.",
    "Unavailable due reset.",
    "Unavailable due firmware update.",
    "Unavailable due inoperative.",
    "Unavailable due diagnostics upload.",  // 40
    "SmartGrid Module timeout:",
    "EV side disconnected.",
    "RF interface not supported by hardware.",
};

// The online type of a record (1..3); any other code reads "None.".
inline constexpr std::array<const char*, 4> kOnlineTypes{"None.", "Wi-Fi.", "Cellular.", "Wi-Fi & Cellular."};

// The row's text; a code the table has no row for gives no text.
QString nameOf(NameTable names, int code);

// ---- the log area ----

inline constexpr qint64 kLogBytes = 65536;
struct LogArea {
    qint64 address;   // in the ChargePoint's flash
    int recordBytes;  // one event
};
LogArea logAreaFor(unsigned swVersion);

// The flash read's hex text cut into whole records, in log order. A read that is not exactly the log's bytes
// in hex is refused whole (error set, nothing returned): a cut-off read would otherwise end in a record
// decoded from half its bytes.
std::optional<QList<QByteArray>> cutRecords(const QString& flashHex, unsigned swVersion, QString* error);

// The index of the newest record, found as the station writes round the area: downwards from the last record
// to the erased run, the first written record below it. With no erased record, or none written below the run,
// the last record. -1 for no records.
int newestRecord(const QList<QByteArray>& records);

// ---- rows ----

inline const QString kHeader =
    QStringLiteral("Date/Time\trssi cellular\trssi Wi-Fi\tOnline Type\tChargeBox\tError");

// One event as the export shows it, with the values a viewer sorts, filters and plots by. The texts are the
// file's columns; the typed values are read from them, so a row decoded from the station and the same row
// read back from its saved file are equal. A field whose bytes lie beyond the record is an empty text and no
// value.
struct Row {
    QString dateTime;      // "2024-03-05T10:11:12Z", fields as logged even when they are no date
    QString rssiCellular;  // signal code converted: ≥ 100 → 199 − code, 99 → 0, else (code + 1) × 3
    QString rssiWifi;      // "-" and the logged strength, or "0" when the record has none
    QString onlineType;    // one of kOnlineTypes
    QString chargeBox;     // 0..31 as logged; the ChargePoint's own events carry 0
    QString event;         // the event part; codes 225..228 hold tabs of their own

    QDateTime time;  // UTC; invalid when the logged fields are no real date and time
    std::optional<int> cellular, wifi, box;

    QString line() const;
    bool operator==(const Row&) const = default;
};

// The row of one record, whatever its bytes: impossible dates and codes without a name are shown as logged.
Row decodeRecord(const QByteArray& record);
// The rows from the newest record down to the first, ending at an erased record; then, for a log that
// wrapped, the records above the erased run from the last one down (the oldest, newest first).
QList<Row> decodeLog(const QList<QByteArray>& records);

// ---- the saved file ----

// The header line, then one line per row.
QStringList exportLines(const QList<Row>& rows);
// Written atomically, Windows-1252 with CR LF; false with the system's reason on failure.
bool saveLog(const QString& path, const QList<Row>& rows, QString* error);
// The bytes saveLog writes.
QByteArray exportFile(const QList<Row>& rows);
// Lines of a saved file back into rows; the first line must be the header. A line that the export cannot
// have written is refused whole, with its line number and column.
std::optional<QList<Row>> parseLines(const QStringList& lines, QString* error);
std::optional<QList<Row>> loadLog(const QString& path, QString* error);

}  // namespace sd::diagnostics
