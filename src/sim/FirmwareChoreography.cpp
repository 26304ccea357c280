#include "sim/FirmwareChoreography.h"

#include "link/Communicatie.h"
#include "link/Conversie.h"
#include "link/Runtime.h"
#include "link/StationCommands.h"
#include "sim/Scenario.h"
#include "sim/VirtualStation.h"
#include "station/FirmwareFile.h"

namespace sd::sim {

namespace {

QString hex(quint64 value, int digits) {
    return FormatHex(static_cast<std::uint8_t>(digits - 1), 8, value);
}

QString replyHead(int command) {
    return hex(kToolAddress, 2) + hex(kChargePointAddress, 2) + hex(command, 2);
}

// The unsolicited messages of an update: who sends to whom, and the command.
const QString kStartMessage = QStringLiteral("BC80E0");  // + the address of the unit that starts
const QString kDataMessage = QStringLiteral("7080E2");   // + the number of the block sent to the box
const QString kBoxReady = QStringLiteral("8070E1");      // the box is in update mode
const QString kBoxReceived = QStringLiteral("8070E3");   // the box has every block
const QString kBoxProgrammed = QStringLiteral("8070E4AA00");
const QString kFinished = QStringLiteral("BC80E5");
const QString kInfoMessage = QStringLiteral("FD80EC");    // + the check's status byte
const QString kStatusMessage = QStringLiteral("FD80ED");  // + the check's or the installation's status byte
constexpr int kInstalled = 0x11;
constexpr int kInstallFailed = 0x10;

constexpr int kRawAddressDigits = 6;
// A header line longer than this is no header: the station stops looking for its end.
constexpr int kLongestHeader = 4096;

// Stations up to 1024 let the tool follow every step; later ones install on their own and report the end.
constexpr unsigned kLastFollowedVersion = 1024;
constexpr unsigned kLastInfoMessageVersion = 1060;

}  // namespace

FirmwareChoreography::FirmwareChoreography(VirtualStation& station) : station_(station) {}

FirmwareChoreography::~FirmwareChoreography() = default;

void FirmwareChoreography::cancel() {
    run_.reset();
}

void FirmwareChoreography::scheduleAction(qint64 atMs, std::function<void()> fn) {
    std::weak_ptr<int> run = run_;
    station_.runtime().post(static_cast<int>(atMs), [run, fn = std::move(fn)] {
        if (run.lock())
            fn();
    });
}

void FirmwareChoreography::schedule(qint64 atMs, const QString& payload) {
    scheduleAction(atMs, [this, payload] {
        sent_.push_back({station_.runtime().nowMs(), payload});
        station_.sendMessage(payload);
    });
}

FirmwareChoreography::Answer FirmwareChoreography::eraseLocFlash(const QString& params) {
    const qint64 address = static_cast<qint64>(HexToInt(params.left(8)));
    const int block = static_cast<int>(HexToInt(params.mid(8)));
    if (params.size() != 10 || !isHexText(params) || block != kFirmwareEraseBlockCode ||
        address + kFirmwareEraseBlockBytes > kChargePointFlashSize)
        return {false, std::nullopt};
    cancel();  // an erase starts a new update
    station_.setFlash(address, QByteArray(kFirmwareEraseBlockBytes, SparseMemory::kErased));
    return {true, replyHead(cmdEraseLocFlash) + params};
}

FirmwareChoreography::Answer FirmwareChoreography::writeLocFlashRaw(const QString& params) {
    const QString addressText = params.left(kRawAddressDigits);
    const QByteArray data = params.mid(kRawAddressDigits).toLatin1();
    const qint64 address = static_cast<qint64>(HexToInt(addressText));
    if (addressText.size() != kRawAddressDigits || !isHexText(addressText) || data.isEmpty() ||
        address + data.size() > kChargePointFlashSize)
        return {false, std::nullopt};
    // Flash programming only clears bits: what was not erased first is spoilt, as on the real part.
    QByteArray stored = station_.flash(address, static_cast<int>(data.size()));
    for (qsizetype i = 0; i < data.size(); ++i)
        stored[i] = static_cast<char>(stored[i] & data[i]);
    station_.setFlash(address, stored);
    return {true, replyHead(cmdWriteLocFlashRaw)};
}

FirmwareChoreography::Answer FirmwareChoreography::writeFirmwareInfo(const QString& params) {
    const int module = static_cast<int>(HexToInt(params.left(2)));
    const FirmwareModule* m = firmwareModule(module);
    const qint64 address = static_cast<qint64>(HexToInt(params.mid(2)));
    if (params.size() != 10 || !isHexText(params) || !m || address >= kChargePointFlashSize)
        return {false, std::nullopt};

    // The stored image: its header line, then as many characters as the header's length field says.
    const QByteArray head = station_.flash(
        address, static_cast<int>(std::min<qint64>(kLongestHeader, kChargePointFlashSize - address)));
    const qsizetype lineEnd = head.indexOf("\r\n");
    QString text;
    if (lineEnd >= 0) {
        const quint64 bodyLength = readFirmwareHeader(QString::fromLatin1(head.left(lineEnd))).bodyLength;
        const qint64 length = std::min<qint64>(kFirmwareBodyStart + static_cast<qint64>(bodyLength),
                                               kChargePointFlashSize - address);
        text = QString::fromLatin1(station_.flash(address, static_cast<int>(length)));
    }
    start(text, module);
    if (!TComChargeStation::FirmwareInfoAnswered(station_.swVersion()))
        return {true, std::nullopt};
    return {true, replyHead(cmdWriteFirmwareInfo)};
}

int FirmwareChoreography::blocksFor(const QString& text, int module) {
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    if (module != 3)
        return static_cast<int>(lines.size());
    // A station image sends its ChargeBox section: from the line naming "CHARGEBOX" at position 17 up to the
    // next line that starts with ';'.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].mid(16, 9) != QLatin1String("CHARGEBOX"))
            continue;
        for (qsizetype j = i + 1; j < lines.size(); ++j) {
            if (lines[j].startsWith(QLatin1Char(';')))
                return static_cast<int>(j - i);
        }
        return static_cast<int>(lines.size() - i);
    }
    return static_cast<int>(lines.size());
}

void FirmwareChoreography::start(const QString& text, int module) {
    run_ = std::make_shared<int>(0);
    sent_.clear();
    boxesUpdated_.clear();
    chargePointInstalled_ = false;

    const bool stored = checkFirmwareText(text).ok() && !badCheckStatus_;
    const int status = stored ? goodCheckStatus_ : kImageBad;
    const bool good = stored && (status == kImageGood || status == kImageGoodToo);
    imageGood_ = good;
    const FirmwareVersions versions = firmwareVersions(text.section(QStringLiteral("\r\n"), 0, 0), module);
    const unsigned sw = station_.swVersion();
    const bool followed = sw <= kLastFollowedVersion;
    const Timing& t = timing_;

    qint64 at = t.checkMs;
    if (sw > kLastInfoMessageVersion) {
        schedule(at, kStatusMessage + hex(quint64(status), 2));
    } else if (!followed) {
        schedule(at, kInfoMessage + hex(quint64(status), 2));
        if (!good)  // the tool does not judge this status: the ChargePoint tells it that nothing installs
            schedule(at + t.repeatMs, kStatusMessage + hex(kInstallFailed, 2));
    }
    // Up to 1024 the first start message is the check's result; nothing comes for a bad image.
    if (!good)
        return;
    if (!followed)
        at += t.repeatMs;

    // A start message is repeated until its unit answers, so a tool that is still busy with the previous
    // message catches the next one.
    const auto announce = [&](int unit) {
        for (int r = 0; r < t.startRepeats; ++r)
            schedule(at + static_cast<qint64>(r) * t.repeatMs,
                     kStartMessage + hex(static_cast<quint64>(unit), 2));
        at += static_cast<qint64>(t.startRepeats - 1) * t.repeatMs + t.answerMs;
    };

    const QList<int> boxes = versions.chargeBox != 0 ? station_.boxAddresses() : QList<int>();
    const int blocks = blocksFor(text, module);
    for (int box : boxes) {
        announce(box);
        schedule(at, kBoxReady);
        for (int c = 0; c < blocks; ++c) {
            at += t.blockMs;
            schedule(at, kDataMessage + hex(static_cast<quint64>(c), 4));
        }
        at += t.blockMs;
        schedule(at, kBoxReceived);
        at += t.boxProgramMs;
        schedule(at, kBoxProgrammed);
        scheduleAction(at, [this, box] { boxesUpdated_ << box; });
        at += t.answerMs;
    }

    const bool chargePointPart = versions.chargePoint != 0;
    const auto installed = [this, version = versions.chargePoint] {
        chargePointInstalled_ = true;
        station_.setSwVersion(version);
    };
    if (!followed) {
        if (chargePointPart)
            at += t.installMs;
        if (chargePointFails_) {
            schedule(at, kStatusMessage + hex(kInstallFailed, 2));
            return;
        }
        if (chargePointPart)
            scheduleAction(at, installed);
        schedule(at, kStatusMessage + hex(kInstalled, 2));
        return;
    }
    if (!chargePointPart) {
        schedule(at, kFinished);
        return;
    }
    if (chargePointFails_) {
        // It starts once, then gives up and says so until the tool has seen it.
        schedule(at, kStartMessage + hex(kChargePointAddress, 2));
        at += t.repeatMs;
        for (int r = 0; r < t.startRepeats; ++r)
            schedule(at + static_cast<qint64>(r) * t.repeatMs, kStatusMessage + hex(kInstallFailed, 2));
        return;
    }
    announce(kChargePointAddress);
    at += t.installMs;
    scheduleAction(at, installed);
    schedule(at, kFinished);
}

}  // namespace sd::sim
