/*
 * Reads, holds and shows the Station page's values. ReadStation fills a four-entry list (serial
 * record, model record, identity record, build number), and MemDataFromStation moves that list by
 * index into the Station section of memData_ and sets read_. MemDataToUI then derives the shown
 * serial, version, identity and model from that store, filling in defaults. reader() bundles these
 * steps for the whole-station read. Restart and chooseFirmware drive the station through ctx_.com,
 * reporting progress to a FlowObserver and asking through ctx_.prompter.
 */
#include "station/StationModel.h"

#include "link/Communicatie.h"
#include "link/Conversie.h"
#include "link/Runtime.h"
#include "platform/AnsiText.h"
#include "platform/FileChooser.h"
#include "platform/Prompter.h"
#include "platform/ToolSettings.h"
#include "station/ChargePointSerial.h"
#include "station/FirmwareFile.h"
#include "station/StationContext.h"
#include "station/WriteGate.h"

#include <algorithm>

namespace sd {

const QString StationModel::kSerial = QStringLiteral("Serial");
const QString StationModel::kModel = QStringLiteral("Model");
const QString StationModel::kIdentity = QStringLiteral("Identity");
const QString StationModel::kBuildNr = QStringLiteral("BuildNr");
const QString StationModel::kReadError = chargepoint::kReadError;

namespace {

const QString kSection = QStringLiteral("Station");

struct Block {
    qint64 address;
    qint64 length;
};
constexpr Block kSerialBlock{chargepoint::kSerialAddress, chargepoint::kSerialLength};
constexpr Block kModelBlock{64, 32};
// Firmware 256 and up reads 64 bytes at 128, and anything below reads 32 bytes at 2336.
// ReadStation and ProgressbarStation both use this, so the progress length matches what is read.
Block identityBlock(unsigned sw) {
    return sw >= 256 ? Block{128, 64} : Block{2336, 32};
}

const QString kDefaultModel = QStringLiteral("QRT");
const QString kDefaultIdentityPrefix = QStringLiteral("KVR-P");

constexpr int kRestartPauseMs = 100;
constexpr int kRestartSteps = 5;
const QString kRestartQuestion =
    QStringLiteral("The station will restart.\r\n") + QStringLiteral("\r\n\r\nAre you sure?");

// Version query, file chosen and read; the dialog takes the bar over from there.
constexpr int kFirmwareBarMaximum = 8;
const QString kFirmwareExtension = QStringLiteral("kvr");
const QString kFirmwareFilter = QStringLiteral("Kelvra Firmware (*.kvr)|*.kvr");
const QString kControllerFirmwareFilter = QStringLiteral(
    "Kelvra G2 ChargePoint (*.kvr)|chargepoint_v????.kvr|Kelvra G2 ChargeBox (*.kvr)|chargebox_v????.kvr|"
    "Kelvra G3 ChargeBox (*.kvr)|chargeboxG3_v????.kvr");

constexpr char16_t kErasedChar = 0xFF;

using chargepoint::textBeforeNul;

// A text without its erased tail: a block never written reads as all FF, which is no text.
QString withoutErasedTail(QString text) {
    // For example, "AB" followed by two FF characters becomes "AB", and a block that is FF
    // throughout becomes empty.
    while (text.endsWith(QChar(kErasedChar)))
        text.chop(1);
    return text;
}

}  // namespace

StationModel::StationModel(StationContext& ctx, QObject* parent) : QObject(parent), ctx_(ctx) {}

bool StationModel::hasBuildNumber(unsigned swVersion) {
    // True for 312..1023 and from 1058 on, so 1024..1057 and anything below 312 carry none.
    return (swVersion >= 312 && swVersion <= 1023) || swVersion >= 1058;
}

QString StationModel::ReadSerialRecord(TComChargeStation& com, unsigned SwVer) {
    return chargepoint::readSerialRecord(com, SwVer);
}

QString StationModel::serialOf(const QString& record) {
    return chargepoint::serialOf(record);
}

std::optional<QString> StationModel::ReadModel(TComChargeStation& com, unsigned SwVer) {
    const QString record =
        com.ReadEEPROM(kChargePointAddress, SwVer, kModelBlock.address, kModelBlock.length);
    // An empty record means the read failed; anything else is cut at its first NUL.
    return record.isEmpty() ? std::nullopt : std::optional<QString>(textBeforeNul(record));
}

// Appends in a fixed order that MemDataFromStation reads by index 0..3. On the first failed read
// it returns false, leaving whatever was already appended in StationData.
bool StationModel::ReadStation(QStringList& StationData, unsigned SwVer) {
    const QString serial = ReadSerialRecord(ctx_.com, SwVer);
    if (serial.isEmpty())
        return false;
    StationData << serial;
    for (const Block& b : {kModelBlock, identityBlock(SwVer)}) {
        const QString record = ctx_.com.ReadEEPROM(kChargePointAddress, SwVer, b.address, b.length);
        if (record.isEmpty())
            return false;
        StationData << record;
    }
    if (!hasBuildNumber(SwVer)) {
        // An empty placeholder keeps the build number at index 3 for versions without one.
        StationData << QString();
        return true;
    }
    const QString build = ctx_.com.GetFirmwareVersionBuildnr(static_cast<int>(SwVer));
    if (build.isEmpty())
        return false;
    StationData << build;
    return true;
}

void StationModel::MemDataFromStation(const QStringList& StationData) {
    // value() yields an empty string for a missing index, so a short list stores empty values.
    memData_.WriteString(kSection, kSerial, serialOf(StationData.value(0)));
    memData_.WriteString(kSection, kModel, textBeforeNul(StationData.value(1)));
    // An identity that starts with a NUL is kept whole.
    const QString identity = HexToText(StationData.value(2), false);
    const qsizetype nul = identity.indexOf(QChar(0));
    // If the NUL comes after text, the identity is cut there; for example "AB", NUL, "CD" becomes
    // "AB". With no NUL (indexOf gives -1) or a NUL at position 0, only the erased tail is
    // dropped.
    memData_.WriteString(kSection, kIdentity, nul > 0 ? identity.left(nul) : withoutErasedTail(identity));
    memData_.WriteString(kSection, kBuildNr, StationData.value(3));
    // read_ gates changed() and modelNotProgrammed(), so before any read nothing counts as
    // changed.
    read_ = true;
}

void StationModel::ProgressbarStation(bool read, bool readSettings, unsigned SwVer) {
    // The serial block is only counted when settings are read; the model and identity blocks
    // always are.
    if (readSettings)
        ctx_.com.ProgressEEPROMLength(SwVer, kSerialBlock.address, kSerialBlock.length, read);
    ctx_.com.ProgressEEPROMLength(SwVer, kModelBlock.address, kModelBlock.length, read);
    const Block identity = identityBlock(SwVer);
    ctx_.com.ProgressEEPROMLength(SwVer, identity.address, identity.length, read);
}

void StationModel::MemDataToUI(unsigned swVersion) {
    version_ = FormatHex(3, 8, swVersion);
    // The stored build number is appended after a dot, but only for versions that have one.
    if (hasBuildNumber(swVersion))
        version_ += QLatin1Char('.') + memData_.ReadString(kSection, kBuildNr, QString());
    serial_ = memData_.ReadString(kSection, kSerial, QString());
    // Defaults apply only when the store lacks the key: the identity becomes the prefix plus the
    // version in hex.
    identity_ = memData_.ReadString(kSection, kIdentity, kDefaultIdentityPrefix + FormatHex(6, 8, swVersion));
    model_ = memData_.ReadString(kSection, kModel, kDefaultModel);
    Q_EMIT valuesChanged();
}

PageRead StationModel::reader() {
    PageRead r;
    r.name = QStringLiteral("Station");
    r.errorText = kReadError;
    // These lambdas capture this, so the PageRead must not outlive the model. The read keeps its
    // data in self.StationData until fromStation converts it.
    r.progress = [this](unsigned sw) { ProgressbarStation(true, true, sw); };
    r.read = [this](PageRead& self, unsigned sw) { return ReadStation(self.StationData, sw); };
    r.serialRead = [](const PageRead& self) { return serialOf(self.StationData.value(0)); };
    r.fromStation = [this](PageRead& self, unsigned) { MemDataFromStation(self.StationData); };
    r.toUI = [this](unsigned sw) { MemDataToUI(sw); };
    return r;
}

void StationModel::setModelText(const QString& text) {
    // An unchanged text emits no valuesChanged.
    if (text == model_)
        return;
    model_ = text;
    Q_EMIT valuesChanged();
}

bool StationModel::modelNotProgrammed() const {
    // All three must hold: the station was read, the edited model is empty, and the stored model
    // is empty.
    return read_ && model_.isEmpty() && memData_.ReadString(kSection, kModel, QString()).isEmpty();
}

bool StationModel::changed(const QString& key) const {
    // Only the model and identity have a change rule; any other key reports unchanged.
    if (key != kModel && key != kIdentity)
        return false;
    const QString& value = key == kModel ? model_ : identity_;
    return read_ && value != memData_.ReadString(kSection, key, QString());
}

Problems StationModel::checkModel() {
    QString why;
    // The first matching reason wins, so at most one problem is reported, and the signal fires
    // only when there is one.
    if (model_.isEmpty() && !modelNotProgrammed())
        why = QStringLiteral("is empty");
    else if (std::any_of(model_.begin(), model_.end(), [](QChar c) { return c.unicode() < 0x20; }))
        why = QStringLiteral("holds a line break or another control character");
    else if (!fitsWindows1252(model_))
        why = QStringLiteral("holds a character a configuration file cannot carry");
    Problems problems;
    if (!why.isEmpty()) {
        problems.push_back({kModel, model_, why});
        Q_EMIT problemsFound(problems);
    }
    return problems;
}

Outcome StationModel::Restart(FlowObserver& observer) {
    // The busy scope covers the whole restart, including the question.
    BusyScope busy(ctx_);
    observer.setMaximum(kRestartSteps);
    // The bar reaches its maximum through four step() calls: 1 + 4 = 5. A declined question puts
    // it back at 0.
    observer.setPosition(1);
    if (!ctx_.prompter.confirm(kRestartQuestion)) {
        observer.setPosition(0);
        return Outcome::Declined;
    }
    // The resets are broadcasts nobody answers: each waits out the reply interval.
    const auto waitReply = [this] { ctx_.runtime.waitWhile([this] { return ctx_.com.WaitForReply(); }); };
    observer.step();
    ctx_.runtime.sleep(kRestartPauseMs);
    ctx_.com.ResetConnectors(csstHard);
    waitReply();
    observer.step();
    ctx_.runtime.sleep(kRestartPauseMs);
    ctx_.com.ResetConnectors(csstHard);
    waitReply();
    observer.step();
    ctx_.runtime.sleep(kRestartPauseMs);
    // The final whole-station reset is not followed by a reply wait.
    ctx_.com.ResetAll(csstHard);
    observer.step();
    return Outcome::Complete;
}

void StationModel::readVersionAgain() {
    const unsigned sw = ctx_.com.GetFirmwareVersions(true);
    // A version of 0 means no answer: the values shown stay as they were, and no signal is
    // emitted.
    if (sw == 0)
        return;
    version_ = FormatHex(3, 8, sw);
    if (hasBuildNumber(sw)) {
        const QString build = ctx_.com.GetFirmwareVersionBuildnr(static_cast<int>(sw));
        // The build number is stored as well, so a later MemDataToUI shows the same version text.
        memData_.WriteString(kSection, kBuildNr, build);
        version_ += QLatin1Char('.') + build;
    }
    Q_EMIT valuesChanged();
}

StationModel::FirmwareChoice StationModel::chooseFirmware(FlowObserver& observer) {
    FirmwareChoice choice;
    observer.setMaximum(kFirmwareBarMaximum);
    observer.setPosition(0);
    choice.swVersion = ctx_.com.GetFirmwareVersions(true);
    // With no version, the outcome keeps its NoStation default.
    if (choice.swVersion == 0)
        return choice;
    observer.step();

    FileChooser::Request request;
    request.title = QStringLiteral("Open firmware file");
    request.initialDir = ctx_.settings.get_path(QLatin1String(ToolSettings::kUpdateDir));
    request.defaultExtension = kFirmwareExtension;
    request.filterIndex = 1;
    // Stations at 256 and up get the single filter; older ones get the three-kind filter.
    request.filter = choice.swVersion >= 256 ? kFirmwareFilter : kControllerFirmwareFilter;
    const auto chosen = ctx_.files.openFile(request);
    if (!chosen) {
        choice.outcome = Outcome::Declined;
        return choice;
    }
    choice.path = *chosen;
    QString error;
    // Failing to remember the folder is only reported; the choice goes on.
    if (!ctx_.settings.set_path(QLatin1String(ToolSettings::kUpdateDir), *chosen, &error))
        ctx_.prompter.error(error);

    // The dialog reads the file again and says what is wrong with it; here only its kind matters.
    QStringList lines;
    loadLines(*chosen, &lines, &error, files::kFirmwareLimit);
    observer.step();
    choice.module = firmwareModuleFor(choice.swVersion, lines.value(0));
    // An image a station below 256 cannot place: no dialog follows, and nothing has been said.
    if (choice.module == 0) {
        choice.outcome = Outcome::Failed;
        return choice;
    }
    // The update erases the image area before it writes: asked as the command line asks, for an image the
    // update will take (for any other the dialog says what is wrong and erases nothing). No sends nothing.
    if (checkFirmwareLines(lines).ok() && checkFirmwareFits(firmwareText(lines), choice.module).ok() &&
        !ctx_.prompter.confirm(
            firmwareUpdateQuestion(*chosen, firmwareVersions(lines.constFirst(), choice.module),
                                   choice.swVersion),
            Prompter::Default::No)) {
        choice.outcome = Outcome::Declined;
        choice.module = 0;
        return choice;
    }
    // keepBeforeUpdate runs last. Any outcome other than Complete is passed on with module 0, so
    // no update module is reported.
    if (const Outcome kept = keepBeforeUpdate(ctx_, choice.swVersion); kept != Outcome::Complete) {
        choice.outcome = kept;
        choice.module = 0;
        return choice;
    }
    choice.outcome = Outcome::Complete;
    return choice;
}

}  // namespace sd
