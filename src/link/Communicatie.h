// The station link: frames requests as checked hex text, sends them through the HID manager, reassembles
// and matches replies, retries on time-out and offers one operation per station command.
// No widgets and no clock of its own: time comes from the Runtime, messages go out through the Prompter.
#pragma once

#include "link/CSData.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace sd {

class Prompter;
class ProgressBar;
class Runtime;
class Timer;
class TUSB_HID_Control;
struct ReplyShape;

// The adaptor and the bus.
inline constexpr quint16 kAdaptorVendorId = 0x04D8;
inline constexpr quint16 kAdaptorProductId = 0x003F;
inline const QString kAdaptorSerial = QStringLiteral("QRT-130212");
inline const QString kLmProductString = QStringLiteral("KELVRA USB-to-ChargeStation-LM");
inline constexpr int kToolAddress = 0xFD;
inline constexpr int kChargePointAddress = 0x80;
inline constexpr int kBroadcastAddress = 0xBC;
inline constexpr int kUpdateModeBoxAddress = 0x70;

inline constexpr QChar kSTX = QChar(0x02);
inline constexpr QChar kETX = QChar(0x03);
inline constexpr QChar kFrameEnd = QChar(0xFF);
inline constexpr int kReportPieceLength = 63;

inline constexpr int kReplyIntervalMs = 1000;
inline constexpr int kBusFreeIntervalMs = 100;
inline constexpr int kTickIntervalMs = 100;
inline constexpr int kDefaultRetries = 2;

inline const QString kStationFailedText =
    QStringLiteral("Communication with the charge station failed.\r\n\r\nCheck the connection and retry.");
// "Communication with charge box N failed." and its hint.
QString BoxFailedText(int unitAddr);

// STX + payload + checksum (4 hex digits) + ETX + 0xFF.
QString BuildFrame(const QString& payload);

// Which commands and chunk sizes a memory transfer uses.
enum class Transfer { EepromRead, EepromWrite, FlashRead };
struct ChunkRule {
    int size;
    bool wide32;  // 32-bit addressing commands
};
ChunkRule chunkRuleFor(Transfer transfer, unsigned swVer, bool lmAdaptor, qint64 address);

class TComChargeStation {
  public:
    struct TMessageFlag {
        QString Msg;  // a whole frame from STX to ETX
        bool Flag = false;
    };

    TComChargeStation(TUSB_HID_Control& hid, Runtime& runtime, Prompter& prompter);
    ~TComChargeStation();
    TComChargeStation(const TComChargeStation&) = delete;
    TComChargeStation& operator=(const TComChargeStation&) = delete;

    // Stops all sending and the long read loops of this session; set by the close request and the Cancel
    // buttons, cleared by the flow that offered the Cancel.
    bool CancelRequested = false;

    // The receive handler: one input report, one character per byte.
    void Ontvangst_Afhandeling(const QString& DataIn);

    bool BusUsed() const { return ComBusUsed; }
    const QString& ReplyData() const { return ComReplyData; }
    bool ReplyReceived() const { return ComReplyReceived; }
    bool WaitForReply() const { return ComWaitForReply; }
    const QString& MessageData() const { return ComMessageData; }
    bool MessageReceived() const { return ComMessageReceived; }
    bool WaitForMessage() const { return ComWaitForMessage; }
    void setComProgressBar(ProgressBar* bar) { pCom_ProgressBar = bar; }
    ProgressBar* comProgressBar() const { return pCom_ProgressBar; }

    bool isLmAdaptor() const;
    // The station adaptor is plugged in and bound (it goes the moment the system reports its removal).
    bool adaptorPresent() const;
    QString adaptorProductName() const;
    Runtime& runtime() const { return runtime_; }

    // Watched messages: arm a wait for the next frame whose payload starts with `header`.
    void WatchMessage(const QString& header);
    // Exact frames to flag when they arrive; replaces the set.
    void SetMessageFlags(const QStringList& frames);
    void ClearMessageFlags() {
        ComMessageFlags.clear();
        ComFlagSet = FlagSet::None;
    }
    const std::vector<TMessageFlag>& MessageFlags() const { return ComMessageFlags; }

    // Memory
    QString ReadEEPROM(int UnitAddr, unsigned SwVer, qint64 EEAddr, qint64 EELen);
    // Whether a unit answers a read of these bytes (below 256's commands), without a message of its own: for
    // a caller that names the unit in its own words.
    bool UnitAnswers(int UnitAddr, qint64 EEAddr, qint64 EELen);
    // endAfterChunk, when given, is asked after each chunk with the bytes written so far and gives the length
    // to write in all (EELen to go on): a flow that must stop at one of its records shortens the write there.
    bool WriteEEPROM(int UnitAddr, unsigned SwVer, qint64 EEAddr, qint64 EELen, const QString& EEData,
                     const std::function<qint64(qint64)>& endAfterChunk = {});
    bool EraseEEPROM(int UnitAddr, unsigned SwVer, qint64 EEAddr, qint64 eeEnd);
    QString ReadFlash(int UnitAddr, unsigned SwVer, qint64 FlsAddr, qint64 FlsLen);
    void ReadEEPROM16(int UnitAddr, qint64 EEAddr, int EELen);
    void ReadEEPROM32(int UnitAddr, qint64 EEAddr, int EELen);
    void WriteEEPROM16(int UnitAddr, qint64 EEAddr, int EELen, const QString& EEData);
    void WriteEEPROM32(int UnitAddr, qint64 EEAddr, int EELen, const QString& EEData);
    void EraseEEPROM16(int UnitAddr, qint64 EEAddr, qint64 EELen);
    void EraseEEPROM32(int UnitAddr, qint64 EEAddr, qint64 EELen);
    void ProgressEEPROMLength(unsigned SwVer, qint64 EEAddr, qint64 EELen, bool EERead);
    void ProgressFlashLength(unsigned SwVer, qint64 FlsAddr, qint64 FlsLen, bool FlsRead);
    // The number of requests a memory transfer makes.
    int chunkCount(Transfer transfer, unsigned swVer, qint64 addr, qint64 len) const;

    // Versions and control
    unsigned GetFirmwareVersions(bool errormsg);
    unsigned GetFirmwareVersionconn();
    QString GetFirmwareVersionBuildnr(int swVersion);
    void ChangeAdress(quint32 Serienr, int Adress, int version);
    void ResetAll(TCSStatus ReserType);
    void ResetConnectors(TCSStatus ReserType);
    // Every programming ends with this: two connector resets with pauses, then a reset of all controllers.
    // True when the ChargePoint confirmed its reset (the broadcast connector resets get no reply by design).
    bool RestartStation();

    // Connectors. ReadConConfig gives ConData (86 digits from 0x33, 72 from the box's EEPROM) or 86 zeros;
    // ReadCCID gives 18 digits or 60 zeros. ReadConTable only sends: the caller waits (WaitForReply) and
    // takes the 10 bytes from ReplyData after the echoed address and length; conTableSerialFirst says their
    // order (serial then version, or version then serial).
    QString ReadConConfig(int ConIndex, unsigned swVersion);
    bool WriteConConfig(int ConIndex, const QString& ConData, int send_request, unsigned swVersion);
    QString ReadCCID(int ConIndex, unsigned version);
    void ReadConTable(int ConNr, int Module, unsigned SwVer);
    static bool conTableSerialFirst(int Module, unsigned SwVer);
    bool WriteConnectorList(int UnitAddr, unsigned SwVer, qint64 EEAddr, qint64 EELen, const QString& EEData);

    // The reply time-out; long erases raise it for their one request.
    void SetReplyInterval(int ms);

    // Firmware transfer. None of these waits: the update flow waits through the Runtime, reading
    // WaitForReply/ReplyReceived for the three commands, WaitForMessage/MessageReceived/MessageData for the
    // awaited message, and the flag checks for the flagged frames.
    void EraseLocFlash(qint64 SFAddr, int SFBlock);
    // The data travels as the characters it is, one flash byte each, not as hex.
    void WriteLocFlashRaw(qint64 SFAddr, const QString& SFData);
    void WriteFirmwareInfo(unsigned swVersion, int FWType, qint64 FWAddr);
    // Whether the station answers the firmware information command itself (else with a watched message).
    static bool FirmwareInfoAnswered(unsigned swVersion);
    void GetFirmwareStart();
    void GetFirmwareData();
    void GetFirmwareAfgerond();
    void GetFirmwareInfo();
    void GetFirmwareStatus();
    void FlagFirmwareCBEnable();
    void FlagFirmwareCPEnable();
    // The check id of the first flagged entry of the active set, 0 when none is flagged or that set is not
    // the active one.
    int FlagFirmwareCBCheck() const;
    int FlagFirmwareCPCheck() const;
    void FlagFirmwareCBClear(int check_id);
    void FlagFirmwareCBDisable();
    void FlagFirmwareCPDisable();

  private:
    // Sends a request to `unit` and awaits the reply its command's shape describes: it starts with the tool's
    // address, the unit, the command and the parameters the command echoes.
    void Request(int unit, int command, const QString& params, int retries);
    // The same, except that nothing is awaited from the broadcast address.
    void RequestUnlessBroadcast(int unit, int command, const QString& params, int retries);
    void Arm(const QString& payload, const QString& replyHeader, const ReplyShape& shape, int retries);
    void Send(const QString& payload);
    void TransmitFrame();
    void ReplyTimeOutElapsed();
    void BusFreeElapsed();
    void TickElapsed();
    static bool FrameChecksumValid(const QString& frame);
    enum class FlagSet { None, ChargeBox, ChargePoint };
    void EnableFlags(FlagSet set);
    int FlagCheck(FlagSet set) const;

    void WaitBusFree();
    void WaitReply();
    void StepProgress();
    QString MemoryRead(Transfer transfer, int UnitAddr, unsigned SwVer, qint64 addr, qint64 len);
    bool EraseChunked(unsigned SwVer, qint64 EEAddr, qint64 eeEnd, bool wide32);
    bool EraseSingle(qint64 EEAddr, qint64 eeEnd, bool wide32, int intervalMs);

    TUSB_HID_Control& hid_;
    Runtime& runtime_;
    Prompter& prompter_;
    bool quietReadFailure_ = false;

    QString ComReplyData;
    QString ComReplyHeader;
    const ReplyShape* ComReplyShape = nullptr;  // what the awaited reply must hold after its start
    bool ComReplyReceived = false;
    bool ComWaitForReply = false;
    int ComRetryCount = 0;
    int TimeonehundredSecond = 0;
    QString ComMessageData;
    QString ComMessageHeader;
    bool ComMessageReceived = false;
    bool ComWaitForMessage = false;
    std::vector<TMessageFlag> ComMessageFlags;
    FlagSet ComFlagSet = FlagSet::None;  // which firmware set ComMessageFlags holds
    bool ComBusUsed = true;
    std::unique_ptr<Timer> ComBusFreeTimeOut;
    std::unique_ptr<Timer> ComReplyTimeOut;
    std::unique_ptr<Timer> onehundredsecondtimer;
    QString ComDataReceived;
    ProgressBar* pCom_ProgressBar = nullptr;
    QString DataSend;
};

}  // namespace sd
