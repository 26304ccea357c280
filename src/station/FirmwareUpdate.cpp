/*
 * Drives one firmware update through six phases that run() calls in order. It reads and checks the
 * image and the station's connector table, erases the module's flash blocks and writes the image
 * in pieces. It then lets the station check the image and follows the ChargeBox and ChargePoint
 * programming. Every wait turns the runtime's loop until a reply, message or flag arrives, or the
 * user cancels, the update is killed or the adaptor disappears. Progress goes out through the
 * UpdateObserver as step statuses and a bar whose position and maximum are kept for later steps,
 * and a failing phase records its message and label through fail.
 */
#include "station/FirmwareUpdate.h"

#include "link/Communicatie.h"
#include "link/Conversie.h"
#include "link/Runtime.h"
#include "link/StationCommands.h"
#include "platform/AnsiText.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <utility>

namespace sd {

namespace {

// Bar steps of the file check: one after loading, one after joining, one after the checks, one per
// connector entry and one at the end, 3 + 21 + 1 = 25.
constexpr int kReadFileBarMaximum = 25;
constexpr int kPercentMaximum = 100;
constexpr int kChargePointBarMaximum = 61;
// Entries 0..20 of the connector table, the same rows a ChargeBox start message can name.
constexpr int kConnectorEntries = 21;
constexpr int kConTableDataFrom = 6;  // the echoed address (4 digits) and length (2)
constexpr int kConTableDataDigits = 20;
// Station images for 256-1023 carry a ChargeBox section; the other kinds go to the boxes whole.
constexpr int kSectionedModule = 3;

// Stations up to 1024 let the tool follow each ChargeBox; from 1025 the ChargePoint installs on its own.
constexpr unsigned kLastFollowedVersion = 1024;
// Above 1060 the station's check status is judged: these two bytes mean a good image.
constexpr unsigned kStatusJudgedAbove = 1060;
constexpr int kImageGood = 0x07;
constexpr int kImageGoodToo = 0x50;
constexpr unsigned kInfoMessageFrom = 1025;

// The first byte of a start message: which ChargeBox starts; 0x70 names a box the ChargePoint does not know.
constexpr int kUnknownBox = 0x70;
constexpr int kLastBoxRow = 20;

// Firmware status codes of the flag sets.
constexpr int kStatusStart = 224;
constexpr int kStatusBoxReady = 225;
constexpr int kStatusBoxReceived = 227;
constexpr int kStatusBoxProgrammed = 228;
constexpr int kStatusFinished = 229;
constexpr int kStatusInstalled = 238;

const QString kPercentSuffix = QStringLiteral(" %");
const QString kNotApplicable = QStringLiteral("n/a");
const QString kInstalling = QStringLiteral("Installing");
const QString kOk = QStringLiteral("OK");

// Example: 75 gives "01:15"; a negative count shows "00:00".
QString minutesSeconds(int seconds) {
    seconds = std::max(seconds, 0);
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString percentText(int position) {
    return QString::number(position) + kPercentSuffix;
}

// The message's first two characters as a byte, or -1 when they are missing or not hex, so an
// unreadable message matches no status byte and no box row.
int firstByte(const QString& data) {
    const QString byte = data.left(2);
    return byte.size() == 2 && isHexText(byte) ? static_cast<int>(HexToInt(byte)) : -1;
}

}  // namespace

QString updateStepCaption(UpdateStep step) {
    switch (step) {
        case UpdateStep::ReadFile:
            return QStringLiteral("Checking file : ");
        case UpdateStep::Prepare:
            return QStringLiteral("Preparing ChargeStation ");
        case UpdateStep::SendFile:
            return QStringLiteral("Transfering file to ChargeStation ");
        case UpdateStep::Check:
            return QStringLiteral("Checking transfered file in ChargeStation ");
        case UpdateStep::ProgramChargeBox:
            return QStringLiteral("Programming ChargeBox");
        case UpdateStep::ProgramChargePoint:
            return QStringLiteral("Programming ChargePoint");
    }
    // Reached only for a value outside the six enumerated steps.
    return {};
}

// module_ stays null for a module outside 1..4; run refuses such an update before any phase uses
// it.
FirmwareUpdate::FirmwareUpdate(TComChargeStation& com, UpdateObserver& observer, QString fileName,
                               unsigned swVersion, int module)
    : com_(com),
      observer_(observer),
      upd_FileName(std::move(fileName)),
      upd_fwVersion(swVersion),
      upd_Module(module),
      module_(firmwareModule(module)) {}

// An empty, non-hex or all-F field reads as 0, meaning none: "FFFF" and "ffff" both give 0, while
// "0102" gives 0x0102.
quint32 FirmwareUpdate::presentField(const QString& hex) {
    if (hex.isEmpty() || !isHexText(hex) ||
        hex.count(QLatin1Char('F')) + hex.count(QLatin1Char('f')) == hex.size())
        return 0;
    return static_cast<quint32>(HexToInt(hex));
}

FirmwareUpdate::BoxSteps FirmwareUpdate::boxSteps(const QStringList& lines, int module) {
    const int count = static_cast<int>(lines.size());
    // Example for module 3: a "CHARGEBOX" line at index 10 with the next ';' line at 50 gives a
    // 40-line section and 44 steps. Without a ';' the section runs to the file's end. Other
    // modules, or a module 3 image without such a line, use the whole file: count lines and count
    // + 3 steps.
    if (module == kSectionedModule) {
        for (int i = 0; i < count; ++i) {
            if (lines[i].mid(16, 9) != QLatin1String("CHARGEBOX"))
                continue;
            int end = count;
            for (int j = i + 1; j < count; ++j) {
                if (lines[j].startsWith(QLatin1Char(';'))) {
                    end = j;
                    break;
                }
            }
            return {end - i + 4, end - i};
        }
    }
    return {count + 3, count};
}

// ---------------------------------------------------------------- waiting

FirmwareUpdate::Wait FirmwareUpdate::waitCounting(const std::function<bool()>& arrived,
                                                  const std::function<bool(int)>& onSecond) {
    Runtime& rt = com_.runtime();
    const qint64 start = rt.nowMs();
    int counted = 0;
    bool tick = false;
    // Wakes the wait each second, whatever else the runtime has to do.
    const auto timer = rt.createTimer(1000, [&tick] { tick = true; });
    timer->start();
    for (;;) {
        // Arrival is tested before a stop, so a message that came in together with a cancel still
        // counts.
        if (arrived())
            return Wait::Arrived;
        if (stopped())
            return Wait::Stopped;
        const int elapsed = static_cast<int>((rt.nowMs() - start) / 1000);
        // onSecond runs once per change of the whole elapsed seconds, with the newest count, so a
        // busy runtime may skip numbers; its false is the only way to time out.
        if (elapsed > counted) {
            counted = elapsed;
            if (!onSecond(elapsed))
                return Wait::TimedOut;
            continue;
        }
        // tick is cleared before each sleep, so only a later tick, an arrival or a stop ends
        // waitWhile and the seconds are rechecked.
        tick = false;
        rt.waitWhile([&] { return !tick && !arrived() && !stopped(); });
    }
}

FirmwareUpdate::Wait FirmwareUpdate::waitAtMost(const std::function<bool()>& arrived, int limitS) {
    // The bar stays where it is; what is left of the wait's limit is shown with it each second.
    return waitCounting(arrived, [this, limitS](int elapsed) {
        // Times out once the elapsed seconds pass limitS, so at limitS + 1.
        if (elapsed > limitS)
            return false;
        setBar(barPosition_, barMaximum_, limitS - elapsed);
        return true;
    });
}

bool FirmwareUpdate::stopped() const {
    return upd_CancelClicked || upd_KillSwitch || !com_.adaptorPresent();
}

bool FirmwareUpdate::awaitReply() {
    // Unlike stopped, a cancel does not end this wait: only a kill or an unplugged adaptor cuts a
    // pending reply short. The result is false when no reply came or the update was killed.
    com_.runtime().waitWhile(
        [this] { return com_.WaitForReply() && !upd_KillSwitch && com_.adaptorPresent(); });
    return com_.ReplyReceived() && !upd_KillSwitch;
}

bool FirmwareUpdate::awaitBus() {
    // Holds each request until the link is free; false when the update was cancelled, killed or
    // unplugged meanwhile.
    com_.runtime().waitWhile([this] { return com_.BusUsed() && !stopped(); });
    return !stopped();
}

// ---------------------------------------------------------------- what the user sees

bool FirmwareUpdate::fail(const QString& message, const QString& label) {
    // Once the adaptor is gone, whatever the phase was waiting for, it is the link that failed.
    const bool fileProblem = message == kNoFileMessage || message == kWrongFileMessage;
    // fail always returns false, so a phase can end with return fail(...); each call overwrites
    // the stored message and label.
    const bool unplugged = !fileProblem && !com_.adaptorPresent();
    failMessage_ = unplugged ? kCommunicationMessage : message;
    failLabel_ = unplugged ? kLabelCommunication : label;
    observer_.message(failMessage_, true);
    observer_.pageLabel(failLabel_);
    return false;
}

void FirmwareUpdate::setBar(int position, int maximum, std::optional<int> secondsLeft) {
    barMaximum_ = maximum;
    // The position is clamped into 0..maximum, and both are kept so stepBar and waitAtMost
    // continue from the bar last shown.
    barPosition_ = std::clamp(position, 0, maximum);
    observer_.progress(step_, barPosition_, barMaximum_, secondsLeft);
}

void FirmwareUpdate::stepBar(std::optional<int> secondsLeft) {
    setBar(barPosition_ + 1, barMaximum_, secondsLeft);
}

void FirmwareUpdate::status(UpdateStep step, const QString& text) {
    status_[static_cast<std::size_t>(step)] = text;
    observer_.stepStatus(step, text);
}

QString FirmwareUpdate::boxCaption(int index) const {
    return QStringLiteral("Programming ChargeBox : ") +
           QString::number(upd_ConList[static_cast<std::size_t>(index)].serial, 16)
               .toUpper()
               .rightJustified(7, QLatin1Char('0'));
}

int FirmwareUpdate::percent(qint64 units) const {
    // Example: with 44 steps, 22 units give 22 × 100 / 44 = 50 %; units beyond the step count show
    // 100.
    return static_cast<int>(
        std::clamp<qint64>(units * kPercentMaximum / boxSteps_.steps, 0, kPercentMaximum));
}

void FirmwareUpdate::boxProgress(int row, qint64 units) {
    const int position = percent(units);
    setBar(position, kPercentMaximum);
    // Row -1 means the first box named no row, so its progress goes on the step's own status.
    if (row < 0)
        status(UpdateStep::ProgramChargeBox, percentText(position));
    else
        observer_.boxStatus(row, percentText(position));
}

// ---------------------------------------------------------------- the phases

FirmwareUpdate::Outcome FirmwareUpdate::run() {
    if (!module_)
        fail(kWrongFileMessage, kLabelWrongFile);
    else {
        // A phase counts as passed only when it returned true and no failure, cancel or kill was
        // recorded during it. Chained with &&, the phases stop at the first one that returns
        // false.
        const auto passed = [this](bool ok) {
            if (ok && failMessage_.isEmpty() && !upd_CancelClicked && !upd_KillSwitch)
                observer_.phasePassed(step_);
            return ok;
        };
        (void)(passed(checkFile()) && passed(prepare()) && passed(transfer()) && passed(checkInStation()) &&
               passed(programChargeBoxes()) && passed(programChargePoint()));
    }
    // Whichever wait noticed it, an unplugged adaptor ends the update with the link's message.
    if (failMessage_.isEmpty() && !upd_KillSwitch && !com_.adaptorPresent())
        fail(kCommunicationMessage, kLabelCommunication);
    // A recorded failure wins over a kill, and a kill over a cancel. A cancel after checkInStation
    // has sent the firmware info becomes ContinuesOnStation.
    Outcome outcome = Outcome::Succeeded;
    if (!failMessage_.isEmpty())
        outcome = Outcome::Failed;
    else if (upd_KillSwitch)
        outcome = Outcome::Killed;
    else if (upd_CancelClicked)
        outcome = installRequested_ ? Outcome::ContinuesOnStation : Outcome::Cancelled;
    finish(outcome);
    return outcome;
}

bool FirmwareUpdate::checkFile() {
    step_ = UpdateStep::ReadFile;
    observer_.stepEnabled(step_, true);
    status(step_, updateStepCaption(step_) + QStringLiteral("...\\") + QFileInfo(upd_FileName).fileName());
    setBar(0, kReadFileBarMaximum);
    QString error;
    // A file that cannot be loaded within files::kFirmwareLimit, or has no lines, is the no-file
    // case.
    if (!loadLines(upd_FileName, &upd_StrList, &error, files::kFirmwareLimit) || upd_StrList.isEmpty())
        return fail(kNoFileMessage, kLabelNoFile);
    stepBar();
    text_ = firmwareText(upd_StrList);
    stepBar();
    FirmwareCheck check = checkFirmwareText(text_);
    // The size is judged only for a text that passed the checks, so a single detail is reported.
    if (check.ok())
        check = checkFirmwareFits(text_, upd_Module);
    // The given text, then which check failed.
    if (!check.ok())
        return fail(kWrongFileMessage + QStringLiteral("\r\n\r\n") + check.detail, kLabelWrongFile);
    stepBar();
    // The versions come from the first line, the header, under the module rule.
    const FirmwareVersions versions = firmwareVersions(upd_StrList.constFirst(), upd_Module);
    upd_VersionCP = versions.chargePoint;
    upd_VersionCB = versions.chargeBox;

    if (!awaitBus())
        return false;
    // Serial-first tables carry the serial in data digits 0..7 and the version in 8..11; the
    // others carry the version in 0..3 and the serial in 4..11.
    const bool wide = TComChargeStation::conTableSerialFirst(upd_Module, upd_fwVersion);
    for (int n = 0; n < kConnectorEntries; ++n) {
        com_.ReadConTable(n, upd_Module, upd_fwVersion);
        if (!awaitReply()) {
            // A kill ends silently; any other missing reply is a link failure.
            if (upd_KillSwitch)
                return false;
            return fail(kCommunicationMessage, kLabelCommunication);
        }
        const QString data = com_.ReplyData().mid(kConTableDataFrom, kConTableDataDigits);
        // The link takes only whole hex replies of the asked length; a short one here is a broken reply.
        if (data.size() != kConTableDataDigits || !isHexText(data))
            return fail(kCommunicationMessage, kLabelCommunication);
        const quint32 version = presentField(wide ? data.mid(8, 4) : data.mid(0, 4));
        const quint32 serial = presentField(wide ? data.mid(0, 8) : data.mid(4, 8));
        Entry& e = upd_ConList[static_cast<std::size_t>(n)];
        // Fields are byte-swapped only when present, so a missing entry stays 0 for boxCaption.
        e.version = version ? SwapBytes16(static_cast<quint16>(version)) : 0;
        e.serial = serial ? SwapBytes32(serial) : 0;
        stepBar();
        if (stopped())
            return false;
    }
    stepBar();
    return true;
}

bool FirmwareUpdate::prepare() {
    step_ = UpdateStep::Prepare;
    observer_.stepEnabled(step_, true);
    status(step_, percentText(0));
    setBar(0, kPercentMaximum);
    const qint64 start = com_.runtime().nowMs();
    // Blocks are erased one after another from flashStart, each reply awaited before the next
    // erase.
    for (int k = 0; k < module_->blocks; ++k) {
        if (!awaitBus())
            return false;
        com_.EraseLocFlash(module_->flashStart + k * kFirmwareEraseBlockBytes, kFirmwareEraseBlockCode);
        if (!awaitReply())
            return upd_KillSwitch ? false : fail(kDataTransferMessage, kLabelErase);
        const qint64 elapsed = com_.runtime().nowMs() - start;
        const int position = (k + 1) * kPercentMaximum / module_->blocks;
        // The time left extrapolates the mean per block. Example: with 3 blocks and the first done
        // after 4000 ms, the bar shows 33 % and 4000 × 2 / 1 / 1000 = 8 s left.
        setBar(position, kPercentMaximum,
               static_cast<int>(elapsed * (module_->blocks - k - 1) / (k + 1) / 1000));
        status(step_, percentText(position));
    }
    return true;
}

bool FirmwareUpdate::transfer() {
    step_ = UpdateStep::SendFile;
    observer_.stepEnabled(step_, true);
    status(step_, percentText(0));
    setBar(0, kPercentMaximum);
    if (stopped())
        return false;
    com_.GetFirmwareVersions(true);
    const QStringList pieces = firmwarePieces(text_);
    const qint64 total = text_.size();
    qint64 sent = 0;
    // Each piece is written right after the previous one, so the flash holds the text contiguously
    // from flashStart.
    qint64 address = module_->flashStart;
    const qint64 start = com_.runtime().nowMs();
    int shown = -1;
    for (const QString& piece : pieces) {
        if (!awaitBus())
            return false;
        com_.WriteLocFlashRaw(address, piece);
        if (!awaitReply())
            return upd_KillSwitch ? false : fail(kDataTransferMessage, kLabelTransfer);
        sent += piece.size();
        address += piece.size();
        const int position = static_cast<int>(sent * kPercentMaximum / total);
        // The observer hears only when the whole percent changes. Example: with 1000 characters
        // and 44 sent after 2000 ms, it shows 4 % and 2000 × 956 / 44 / 1000 = 43 s left. sent is
        // never 0 here.
        if (position != shown) {
            shown = position;
            const qint64 elapsed = com_.runtime().nowMs() - start;
            setBar(position, kPercentMaximum, static_cast<int>(elapsed * (total - sent) / sent / 1000));
            status(step_, percentText(position));
        }
    }
    return true;
}

bool FirmwareUpdate::checkInStation() {
    step_ = UpdateStep::Check;
    const int timeout = module_->checkTimeoutS;
    observer_.stepEnabled(step_, true);
    status(step_, minutesSeconds(timeout));
    // timeout + 2 bar steps: one after the info is sent, one per second, then timeout + 1 on a
    // message and a last step on success.
    setBar(0, timeout + 2, timeout);
    if (!awaitBus())
        return false;
    com_.WriteFirmwareInfo(upd_fwVersion, upd_Module, module_->flashStart);
    // Set as soon as the info is written, so a cancel from here on reports ContinuesOnStation.
    installRequested_ = true;
    // Only versions for which FirmwareInfoAnswered holds reply to the info; the others go straight
    // to the query.
    if (TComChargeStation::FirmwareInfoAnswered(upd_fwVersion) && !awaitReply())
        return upd_KillSwitch ? false : fail(kDataTransferMessage, kLabelCheck);
    stepBar(timeout);
    // The query depends on the version: above 1060 the status, 1025..1060 the info, anything lower
    // the start message.
    if (upd_fwVersion > kStatusJudgedAbove)
        com_.GetFirmwareStatus();
    else if (upd_fwVersion >= kInfoMessageFrom)
        com_.GetFirmwareInfo();
    else
        com_.GetFirmwareStart();  // also at 256 and below, which would otherwise wait for nothing
    // Any message ends the wait; more than the module's checkTimeoutS seconds without one fails
    // the check.
    const Wait w = waitCounting([this] { return com_.MessageReceived(); },
                                [&](int elapsed) {
                                    if (elapsed > timeout)
                                        return false;
                                    status(step_, minutesSeconds(timeout - elapsed));
                                    stepBar(timeout - elapsed);
                                    return true;
                                });
    if (w == Wait::Stopped)
        return false;
    if (w == Wait::TimedOut)
        return fail(kDataTransferMessage, kLabelCheck);
    status(step_, kOk);
    setBar(timeout + 1, barMaximum_, 0);
    if (upd_fwVersion > kStatusJudgedAbove) {
        // Above 1060 the message's first byte judges the image: anything but 0x07 or 0x50, an
        // unreadable byte included, fails.
        const int byte = firstByte(com_.MessageData());
        if (byte != kImageGood && byte != kImageGoodToo)
            return fail(kDataTransferMessage, kLabelCheck);
    }
    stepBar(0);
    return true;
}

bool FirmwareUpdate::programChargeBoxes() {
    step_ = UpdateStep::ProgramChargeBox;
    // An image without a ChargeBox part skips this step and shows n/a, and the step is never
    // enabled.
    if (upd_VersionCB == 0) {
        status(step_, kNotApplicable);
        return true;
    }
    observer_.stepEnabled(step_, true);
    // Above 1024 the boxes are not followed: the step shows Installing until programChargePoint
    // sets it to OK.
    if (upd_fwVersion > kLastFollowedVersion) {
        status(step_, kInstalling);
        return true;
    }
    status(step_, percentText(0));
    setBar(0, kPercentMaximum);
    boxSteps_ = boxSteps(upd_StrList, upd_Module);

    com_.FlagFirmwareCBEnable();
    // Disables the ChargeBox flags on every return, failures and stops included.
    const auto disable = qScopeGuard([this] { com_.FlagFirmwareCBDisable(); });
    int st = com_.FlagFirmwareCBCheck();
    const auto check = [&] {
        st = com_.FlagFirmwareCBCheck();
        return st;
    };
    com_.GetFirmwareStart();
    // The first wait ends once WaitForMessage reports false or the finished status shows. Without
    // a received start message, no update is reported.
    Wait w =
        waitAtMost([&] { return !com_.WaitForMessage() || check() == kStatusFinished; }, kBoxSilenceLimitS);
    if (w == Wait::Stopped)
        return false;
    if (!com_.MessageReceived())
        return fail(kNoUpdatesMessage, kLabelNoUpdates);

    // The row progress is shown on; -1: a first box outside the rows, shown on the step's own status.
    int row = -1;
    const auto showRow = [&](int box, const QString& caption) {
        row = box;
        observer_.boxRow(row, caption, percentText(percent(1)));
        boxProgress(row, 1);
    };
    // The start message's first byte names the box: 0x70 an unknown one shown in row 0, 0..20 that
    // row captioned with its entry's serial, anything else no row.
    const int first = firstByte(com_.MessageData());
    if (first == kUnknownBox) {
        showRow(0, QStringLiteral("Programming ChargeBox : unknown"));
    } else if (first >= 0 && first <= kLastBoxRow) {
        showRow(first, boxCaption(first));
    } else {
        boxProgress(row, 1);
    }

    // Progress units per box are 1 at start, 2 when ready, block + 2 per data message, lines + 1
    // when received and lines + 2 when programmed. Example with 40 lines and 44 steps: block 20
    // gives 22 units, 50 %; received gives 41, 93 %.
    const int lines = boxSteps_.lines;
    do {
        com_.GetFirmwareData();
        for (;;) {
            // Each pass waits for a status flag or a data message; a silence longer than
            // kBoxSilenceLimitS fails the programming.
            w = waitAtMost([&] { return check() != 0 || com_.MessageReceived(); }, kBoxSilenceLimitS);
            if (w == Wait::Stopped)
                return false;
            if (w == Wait::TimedOut)
                return fail(kProgrammingFailedMessage, kLabelChargeBox);
            switch (st) {
                case kStatusBoxReady:
                    boxProgress(row, 2);
                    com_.FlagFirmwareCBClear(st);
                    break;
                case kStatusBoxReceived:
                    boxProgress(row, lines + 1);
                    com_.FlagFirmwareCBClear(st);
                    break;
                case kStatusBoxProgrammed:
                    boxProgress(row, lines + 2);
                    com_.FlagFirmwareCBClear(st);
                    break;
                default:
                    break;
            }
            if (com_.MessageReceived()) {
                // A data message's first four hex digits give the block reached, and the next data
                // request goes out at once.
                const qint64 block = static_cast<qint64>(HexToInt(com_.MessageData().left(4)));
                boxProgress(row, block + 2);
                com_.GetFirmwareData();
            }
            // A box's data loop ends on the start, programmed or finished status; 225 and 227 keep
            // it going.
            if (st == kStatusStart || st == kStatusBoxProgrammed || st == kStatusFinished)
                break;
        }
        // Asks who starts next: a start message naming a row moves the progress there, while the
        // finished or start status ends the outer loop.
        com_.GetFirmwareStart();
        w = waitAtMost(
            [&] {
                check();
                return st == kStatusFinished || st == kStatusStart || com_.MessageReceived();
            },
            kBoxSilenceLimitS);
        if (w == Wait::Stopped)
            return false;
        if (w == Wait::TimedOut)
            return fail(kProgrammingFailedMessage, kLabelChargeBox);
        if (com_.MessageReceived()) {
            if (row >= 0)
                observer_.boxStatus(row, percentText(kPercentMaximum));
            const int next = firstByte(com_.MessageData());
            // The ChargePoint's own start (0x80), or a box outside the rows: the current row goes on.
            if (next >= 0 && next <= kLastBoxRow)
                showRow(next, boxCaption(next));
        }
    } while (st != kStatusFinished && st != kStatusStart);
    // The last box and the bar are shown complete before the step reports 100 %.
    if (row >= 0)
        observer_.boxStatus(row, percentText(kPercentMaximum));
    setBar(kPercentMaximum, kPercentMaximum);
    status(step_, percentText(kPercentMaximum));
    return true;
}

bool FirmwareUpdate::programChargePoint() {
    step_ = UpdateStep::ProgramChargePoint;
    // Up to 1024 the ChargePoint is counted down from kChargePointCountdownS. Above it, the
    // install is counted up against kInstallCountUpLimitS, on the ChargeBox line when the image
    // has no ChargePoint part.
    const bool followed = upd_fwVersion <= kLastFollowedVersion;
    // From 1025 an image without a ChargePoint part counts its time on the ChargeBox line.
    UpdateStep counted = step_;
    if (followed) {
        if (upd_VersionCP == 0) {
            status(step_, kNotApplicable);
            return true;
        }
        observer_.stepEnabled(step_, true);
        status(step_, QStringLiteral("01:00"));
    } else if (upd_VersionCP != 0) {
        observer_.stepEnabled(step_, true);
        status(step_, kInstalling);
        status(step_, minutesSeconds(0));
    } else {
        status(step_, kNotApplicable);
        observer_.stepEnabled(step_, false);
        counted = UpdateStep::ProgramChargeBox;
        status(counted, minutesSeconds(0));
    }
    setBar(0, kChargePointBarMaximum, followed ? std::optional<int>(kChargePointCountdownS) : std::nullopt);

    const auto countdown = [&](int elapsed) {
        if (elapsed > kChargePointCountdownS)
            return false;
        status(step_, minutesSeconds(kChargePointCountdownS - elapsed));
        stepBar(kChargePointCountdownS - elapsed);
        return true;
    };
    const auto countUp = [&](int elapsed) {
        if (elapsed > kInstallCountUpLimitS)
            return false;
        status(counted, minutesSeconds(elapsed));
        // The maximum grows each second so the bar moves without filling before the install
        // reports.
        barMaximum_ += 1;
        // Counted up, but against its limit: the time left of it goes with the bar.
        stepBar(kInstallCountUpLimitS - elapsed);
        return true;
    };

    com_.FlagFirmwareCPEnable();
    // Disables the ChargePoint flag on any early return; dismissed below once the flag has been
    // read.
    auto disable = qScopeGuard([this] { com_.FlagFirmwareCPDisable(); });
    int st = 0;
    // Any non-zero flag ends the wait, and st keeps it for the switch.
    Wait w = followed ? waitCounting([&] { return (st = com_.FlagFirmwareCPCheck()) != 0; }, countdown)
                      : waitCounting([&] { return (st = com_.FlagFirmwareCPCheck()) != 0; }, countUp);
    if (w == Wait::Stopped)
        return false;
    if (w == Wait::TimedOut)
        return fail(kProgrammingFailedMessage, kLabelChargePoint);
    // The flag is disabled explicitly here, so it is off during any wait for the done message.
    disable.dismiss();
    com_.FlagFirmwareCPDisable();
    switch (st) {
        // On 224 the done message is requested and waited for with a fresh countdown from
        // kChargePointCountdownS. 238 puts the bar two short of full, 229 needs nothing more, and
        // any other status fails.
        case kStatusStart:
            com_.GetFirmwareAfgerond();
            w = waitCounting([this] { return com_.MessageReceived(); }, countdown);
            if (w == Wait::Stopped)
                return false;
            if (w == Wait::TimedOut)
                return fail(kProgrammingFailedMessage, kLabelChargePoint);
            break;
        case kStatusInstalled:
            setBar(barMaximum_ - 2, barMaximum_);
            break;
        case kStatusFinished:
            break;
        default:
            return fail(kProgrammingFailedMessage, kLabelChargePoint);
    }
    status(step_, kOk);
    // A ChargeBox step left at Installing, or used for the count-up, is marked OK together with
    // the ChargePoint.
    const QString& box = status_[static_cast<std::size_t>(UpdateStep::ProgramChargeBox)];
    if (box == kInstalling || counted == UpdateStep::ProgramChargeBox)
        status(UpdateStep::ProgramChargeBox, kOk);
    // The bar ends full: one short here, then a last step.
    setBar(barMaximum_ - 1, barMaximum_, 0);
    stepBar(0);
    return true;
}

void FirmwareUpdate::finish(Outcome outcome) {
    switch (outcome) {
        case Outcome::Succeeded:
            observer_.message(kFinishedMessage, false);
            observer_.pageLabel(kLabelSucceeded);
            break;
        case Outcome::Cancelled:
            observer_.message(kFinishedMessage, false);
            observer_.pageLabel(kLabelCancelled);
            break;
        case Outcome::ContinuesOnStation:
            observer_.message(kContinuesMessage, false);
            observer_.pageLabel(kLabelContinues);
            break;
        // A failure was already shown by fail; a kill shows nothing more.
        case Outcome::Failed:
        case Outcome::Killed:
            break;
    }
}

}  // namespace sd
