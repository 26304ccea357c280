// The firmware commands: an image checked as the update dialog checks it, and the dialog's whole update
// (the same FirmwareUpdate phases) without a window, its steps on stderr.
#include "cli/Commands.h"

#include "link/Communicatie.h"
#include "platform/AnsiText.h"
#include "platform/Terminal.h"
#include "station/FirmwareFile.h"
#include "station/FirmwareUpdate.h"

#include <QJsonArray>

#include <memory>

namespace sd::cli {

namespace {

// A zero version becomes JSON null rather than 0, so a header field without a version reads as
// absent in the JSON; any other value is written as a number.
QJsonValue versionJson(unsigned version) {
    return version ? QJsonValue(static_cast<int>(version)) : QJsonValue();
}

QString versionText(unsigned version) {
    return firmwareVersionText(version);
}

// The image's lines; an unreadable file is a file error, said here.
std::optional<QStringList> loadImage(Context& c, const QString& path) {
    QStringList lines;
    QString error;
    // The read is capped at files::kFirmwareLimit. Both callers turn the empty optional into
    // kUsage without printing a second message.
    if (!loadLines(path, &lines, &error, files::kFirmwareLimit)) {
        c.prompter.error(QStringLiteral("The firmware image %1 cannot be read: %2").arg(path, error));
        return std::nullopt;
    }
    return lines;
}

// What the older images name from position 25 instead of versions.
QString controllerNamed(const QString& header) {
    for (const char* name : {"CHARGEPOINT", "CHARGEBOX"}) {
        // mid(24, 11) takes eleven characters from index 24, which is position 25 counted from
        // one. That slice must equal a whole name. For example, a header whose characters 25 to 35
        // are CHARGEPOINT returns "CHARGEPOINT".
        if (header.mid(24, 11) == QLatin1String(name))
            return QString::fromLatin1(name);
    }
    // Empty means the image names no controller at that position. checkFirmwareImage then prints
    // both version fields instead of the controller line.
    return {};
}

// The update's steps on stderr: on a terminal a bar per step with its percentage and time left, elsewhere
// one line per step (and per ChargeBox) with its last status once it is over.
class CliUpdateReport : public UpdateObserver {
  public:
    // terminal_ is fixed here for the whole run. It decides whether each row gets a live
    // CliProgress bar, or one plain line printed when the row ends.
    explicit CliUpdateReport(std::FILE* err) : err_(err), terminal_(isTerminal(err)) {}
    // Closes a row still open so its line is printed and recorded. A second call after
    // cmdFirmware's own endLine does nothing, since key_ is already empty.
    ~CliUpdateReport() override { endLine(); }

    void stepStatus(UpdateStep step, const QString& text) override {
        // The ReadFile text becomes a row's caption under the key "step" rather than its status.
        // open always ends the current row first, so each ReadFile status starts a new row.
        if (step == UpdateStep::ReadFile) {
            open(QStringLiteral("step"), text, QString());
            return;
        }
        // The ChargeBox step's status while a box row shows belongs to that row.
        if (step == UpdateStep::ProgramChargeBox && row_ >= 0 && key_.startsWith(QLatin1String("box"))) {
            status_ = text;
            return;
        }
        // Other steps are keyed by their enum number, so repeated statuses of one step update the
        // same row. For example, two statuses of step 3 both give "step 3": the first opens the
        // row, the second only replaces status_ and redraws.
        const QString key = QStringLiteral("step %1").arg(static_cast<int>(step));
        if (key != key_)
            open(key, updateStepCaption(step).trimmed(), text);
        status_ = text;
        redraw();
    }
    // Progress carries no row of its own and applies to whatever row is open. open zeroes these
    // values, so each new row's bar starts empty.
    void progress(UpdateStep, int position, int maximum, std::optional<int> secondsLeft) override {
        position_ = position;
        maximum_ = maximum;
        secondsLeft_ = secondsLeft;
        redraw();
    }
    // row_ lets boxStatus drop statuses for other boxes. row_ is never set back, so
    // ProgramChargeBox statuses keep going to the latest box row while a box row is open.
    void boxRow(int index, const QString& caption, const QString& status) override {
        row_ = index;
        open(QStringLiteral("box %1").arg(index), caption, status);
    }
    void boxStatus(int index, const QString& status) override {
        if (index == row_) {
            status_ = status;
            redraw();
        }
    }
    // Only the last failed message is kept; other messages are dropped. cmdFirmware prefers this
    // text over result() when the update fails.
    void message(const QString& text, bool failed) override {
        if (failed)
            failure_ = text;
    }
    void pageLabel(const QString& text) override { result_ = text; }

    // Does nothing when no row is open. On a terminal, destroying the bar ends its line; elsewhere
    // the row is printed now with its last status. Either way, the caption and last status go into
    // lines_, which becomes the JSON "steps".
    void endLine() {
        if (key_.isEmpty())
            return;
        if (bar_) {
            bar_.reset();  // ends the bar's line
        } else if (!terminal_) {
            std::fprintf(err_, "%s\n", qPrintable(lineText()));
            std::fflush(err_);
        }
        lines_.append(QJsonObject{{QStringLiteral("step"), caption_}, {QStringLiteral("status"), status_}});
        key_.clear();
    }

    const QString& failure() const { return failure_; }
    const QString& result() const { return result_; }
    const QJsonArray& lines() const { return lines_; }

  private:
    // The previous row is finished before its fields are overwritten, so it is printed and
    // recorded with its own final status.
    void open(const QString& key, const QString& caption, const QString& status) {
        endLine();
        key_ = key;
        caption_ = caption;
        status_ = status;
        position_ = 0;
        maximum_ = 0;
        secondsLeft_.reset();
        if (terminal_)
            bar_ = std::make_unique<CliProgress>(err_);
        redraw();
    }
    // A row without a status is its caption alone; otherwise it reads "caption: status".
    QString lineText() const {
        return status_.isEmpty() ? caption_ : QStringLiteral("%1: %2").arg(caption_, status_);
    }
    // Off a terminal nothing is drawn until endLine. Time left is shown as zero-padded minutes and
    // seconds: 125 seconds gives ", 02:05 left", and 6000 seconds gives ", 100:00 left".
    void redraw() {
        if (!bar_)
            return;
        QString text = lineText();
        if (secondsLeft_)
            text += QStringLiteral(", %1:%2 left")
                        .arg(*secondsLeft_ / 60, 2, 10, QLatin1Char('0'))
                        .arg(*secondsLeft_ % 60, 2, 10, QLatin1Char('0'));
        bar_->setText(text);
        if (bar_->maximum() != maximum_)
            bar_->setMaximum(maximum_);
        bar_->setPosition(position_);
    }

    std::FILE* err_;
    bool terminal_;
    std::unique_ptr<CliProgress> bar_;
    QString key_;
    QString caption_;
    QString status_;
    int row_ = -1;
    int position_ = 0;
    int maximum_ = 0;
    std::optional<int> secondsLeft_;
    QString failure_;
    QString result_;
    QJsonArray lines_;
};

}  // namespace

// Returns kUsage for an unreadable file, kFailed when the checks fail, and kOk otherwise. The text
// and JSON are filled before the check result decides the return.
int checkFirmwareImage(Context& c, const QString& path) {
    const auto lines = loadImage(c, path);
    if (!lines)
        return kUsage;
    // QStringList::value(0) gives an empty string for an empty file, so the header is then read
    // from "" instead of indexing past the end.
    const QString header = lines->value(0);
    const FirmwareHeader h = readFirmwareHeader(header);
    const QString controller = controllerNamed(header);
    const QString text = firmwareText(*lines);
    const FirmwareCheck check = checkFirmwareLines(*lines);

    c.line(QStringLiteral("firmware image %1").arg(path));
    if (controller.isEmpty()) {
        c.line(QStringLiteral("ChargePoint version: %1").arg(versionText(h.chargePointVersion)));
        c.line(QStringLiteral("ChargeBox version: %1").arg(versionText(h.chargeBoxVersion)));
    } else {
        // Images for stations below 256 name their controller; the ChargePoint field holds its version.
        c.line(QStringLiteral("%1 image for stations below 256, version %2")
                   .arg(controller, versionText(h.chargePointVersion)));
    }
    // Sets the length the header states beside the length of firmwareText, the text that would be
    // sent.
    c.line(QStringLiteral("body: %1 characters, %2 bytes sent").arg(h.bodyLength).arg(text.size()));
    c.line(check.ok() ? QStringLiteral("checks: pass")
                      : QStringLiteral("checks: fail (%1)").arg(check.detail));
    c.json[QStringLiteral("file")] = path;
    c.json[QStringLiteral("kind")] = QStringLiteral("firmware");
    c.json[QStringLiteral("chargePointVersion")] = versionJson(h.chargePointVersion);
    c.json[QStringLiteral("chargeBoxVersion")] = versionJson(h.chargeBoxVersion);
    if (!controller.isEmpty())
        c.json[QStringLiteral("controller")] = controller;
    c.json[QStringLiteral("bytes")] = static_cast<double>(text.size());
    c.json[QStringLiteral("checksPass")] = check.ok();
    // The JSON is already complete here, so a failing image still reports its header fields.
    if (!check.ok()) {
        c.prompter.error(QStringLiteral("%1 is no correct firmware image: %2").arg(path, check.detail));
        return kFailed;
    }
    return kOk;
}

// The checks run in order: file, station version, module, fit, dry run, then confirmation. Each
// refusal returns before keepBeforeUpdate and the update run.
int cmdFirmware(Context& c) {
    const QString path = c.arg(0);
    const auto lines = loadImage(c, path);
    if (!lines)
        return kUsage;
    // Nothing goes to the station for an image that the update would refuse in its first phase.
    if (const FirmwareCheck check = checkFirmwareLines(*lines); !check.ok()) {
        c.prompter.error(forTerminal(kWrongFileMessage) + QStringLiteral("\n%1: %2").arg(path, check.detail));
        return kUsage;
    }
    const unsigned sw = stationVersion(c);
    // A module of 0 marks a station below 256 given an image that names no controller, as the
    // error says.
    const int module = firmwareModuleFor(sw, lines->constFirst());
    if (module == 0) {
        c.prompter.error(
            QStringLiteral("The station's firmware %1 is below 256: it takes only images that name "
                           "CHARGEPOINT or CHARGEBOX from position 25 of their first line.")
                .arg(sw));
        return kUsage;
    }
    // The fit is checked on the text that would be sent, against the module just chosen.
    if (const FirmwareCheck fits = checkFirmwareFits(firmwareText(*lines), module); !fits.ok()) {
        c.prompter.error(QStringLiteral("%1 does not fit this station: %2").arg(path, fits.detail));
        return kUsage;
    }
    const FirmwareVersions versions = firmwareVersions(lines->constFirst(), module);
    // A dry run ends after every check, with kOk and the dry-run result, before the question is
    // asked.
    if (c.options.dryRun) {
        c.line(QStringLiteral("The update would erase the station's image area and write %1 into it.")
                   .arg(path));
        c.line(kDryRunResult);
        c.json[QStringLiteral("result")] = kDryRunResult;
        return kOk;
    }
    if (!c.prompter.confirm(firmwareUpdateQuestion(path, versions, sw), Prompter::Default::No)) {
        c.prompter.error(
            QStringLiteral("The update was not confirmed (answer y on a terminal, or give --yes "
                           "before the command); nothing was erased."));
        return kFailed;
    }

    Session& s = c.station();
    // Anything short of Complete maps to its own exit status, and the update does not run.
    if (const Outcome kept = keepBeforeUpdate(s.context(), sw); kept != Outcome::Complete)
        return exitStatus(kept);
    CliUpdateReport report(c.err);
    FirmwareUpdate update(s.com(), report, path, sw, module);
    const FirmwareUpdate::Outcome outcome = update.run();
    // Closes the last row so lines() includes it before it is copied into the JSON.
    report.endLine();
    c.json[QStringLiteral("steps")] = report.lines();
    c.json[QStringLiteral("result")] = report.result();
    if (outcome != FirmwareUpdate::Outcome::Succeeded) {
        // The last failed message is preferred. Without one, the final page label text is the
        // error.
        c.prompter.error(report.failure().isEmpty() ? report.result() : report.failure());
        return kFailed;
    }
    c.line(report.result());
    return kOk;
}

}  // namespace sd::cli
