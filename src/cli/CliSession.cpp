/*
 * Supports the command-line commands. A Session builds the link stack over either a real adaptor,
 * a simulated line or no adaptor at all, and creates the station models over it on first use.
 * Context opens that one session lazily, with the adaptor for station commands and without it for
 * file commands. A signal handler records an interrupt that the program-card stop request and
 * CliReview::approve poll, so long operations stop at a safe point. CliPrompter and CliProgress
 * send messages, confirmations and a progress bar to the error stream, and runPageProgram ties
 * review, progress and exit status together for one page operation.
 */
#include "cli/CliSession.h"

#include "station/StationContext.h"
#include "station/StationSet.h"

#include "link/Communicatie.h"
#include "link/Conversie.h"
#include "link/HidApiBackend.h"
#include "link/Runtime.h"
#include "link/USBHIDCtrl.h"
#include "platform/FileChooser.h"
#include "platform/SafeFile.h"
#include "platform/Terminal.h"
#include "platform/ToolSettings.h"
#include "sim/Scenario.h"
#include "sim/VirtualLine.h"

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

namespace sd::cli {

namespace {

// Holds the number of the signal that asked to stop, or zero; the handler writes it and
// interruptSignal reads it, so it is a volatile sig_atomic_t.
volatile std::sig_atomic_t interruptedBy = 0;

constexpr int kInterruptSignals[] = {
    SIGINT,
    SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
};

// Only stores the signal, resets its disposition and uses the raw write call, because stdio and Qt
// calls are not async-signal-safe inside a handler.
extern "C" void askToStop(int signal) {
    interruptedBy = signal;
    // The next one takes the default action: ends the process at once.
    std::signal(signal, SIG_DFL);
    // The size minus one leaves the terminating NUL out of what is written.
    static const char kSaid[] = "Interrupted: stopping at the next safe point (again to end at once).\n";
#ifdef Q_OS_WIN
    _write(2, kSaid, sizeof kSaid - 1);
#else
    // The result is dropped on purpose: a handler has no way to report a failed write.
    [[maybe_unused]] const auto written = ::write(2, kSaid, sizeof kSaid - 1);
#endif
}

// The file commands need the pages but not the adaptor: nothing is opened, so nothing is locked.
class NoHidBackend : public HidBackend {
  public:
    void setListener(HidListener*) override {}
    // An empty list means the HID control never sees a device, so no adaptor is opened or locked.
    std::vector<std::unique_ptr<HidDevice>> checkOutDevices() override { return {}; }
};

}  // namespace

// Clearing the flag first keeps a signal from an earlier scope from stopping this one.
InterruptScope::InterruptScope() {
    interruptedBy = 0;
    for (int s : kInterruptSignals)
        std::signal(s, askToStop);
}

// Restores the default action, so a signal after the scope ends terminates the process instead of
// being recorded.
InterruptScope::~InterruptScope() {
    for (int s : kInterruptSignals)
        std::signal(s, SIG_DFL);
}

int interruptSignal() {
    return interruptedBy;
}

QString signalName(int signal) {
    switch (signal) {
        case SIGINT:
            return QStringLiteral("SIGINT");
        case SIGTERM:
            return QStringLiteral("SIGTERM");
#ifdef SIGHUP
        case SIGHUP:
            return QStringLiteral("SIGHUP");
#endif
    }
    // An unnamed signal is shown by number, e.g. 10 gives "signal 10".
    return QStringLiteral("signal %1").arg(signal);
}

QString forTerminal(QString text) {
    // Messages use CRLF for breaks; "\r\n\r\n" becomes a blank line on the terminal.
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

void CliPrompter::message(Kind kind, const QString& text) {
    // Indexed by the value of Kind, so the order here must follow Kind's order.
    static const char* const kPrefix[] = {"error: ", "warning: ", ""};
    std::fprintf(err_, "%s%s\n", kPrefix[static_cast<int>(kind)], qPrintable(forTerminal(text)));
    // lastError_ keeps the newest error and firstError_ the first one, both unconverted.
    if (kind == Kind::Error)
        lastError_ = text;
    if (kind == Kind::Error && firstError_.isEmpty())
        firstError_ = text;
}

bool CliPrompter::confirm(const QString& text, Default) {
    // With yes_ set, every question is accepted; without a terminal on stdin nobody can answer, so
    // the answer is no regardless of the Default given.
    if (yes_)
        return true;
    if (!isTerminal(stdin))
        return false;
    std::fprintf(err_, "%s [y/N] ", qPrintable(forTerminal(text)));
    std::fflush(err_);
    char answer[16] = {};
    // Only the first character counts: "yes" or "Y" accepts, while an empty line or end of input
    // declines.
    return std::fgets(answer, sizeof answer, stdin) && (answer[0] == 'y' || answer[0] == 'Y');
}

// The bar is drawn only on a terminal, so redirected error output gets no carriage returns.
CliProgress::CliProgress(std::FILE* err) : err_(err), draw_(isTerminal(err)) {}

CliProgress::~CliProgress() {
    // Ends the bar's line so later output starts on a fresh one.
    if (drawn_)
        std::fprintf(err_, "\n");
}

void CliProgress::setMaximum(int value) {
    max_ = value;
    redraw();
}

void CliProgress::setPosition(int value) {
    pos_ = value;
    redraw();
}

void CliProgress::setText(const QString& text) {
    // The new text appears only at the next position or maximum change.
    text_ = text;
}

void CliProgress::redraw() {
    // A non-positive maximum would divide by zero, so nothing is drawn until one is set.
    if (!draw_ || max_ <= 0)
        return;
    constexpr int kWidth = 40;
    // E.g. position 30 of 120 gives 30*40/120 = 10 '#' and 30 spaces, shown as 25%; the clamps
    // keep an overshooting position inside the bar.
    const int filled = std::clamp(pos_ * kWidth / max_, 0, kWidth);
    std::fprintf(err_, "\r[%s%s] %3d%%", QByteArray(filled, '#').constData(),
                 QByteArray(kWidth - filled, ' ').constData(), std::clamp(pos_ * 100 / max_, 0, 100));
    if (!text_.isEmpty())  // a shorter text than the last leaves nothing of it behind
        std::fprintf(err_, " %s\x1b[K", qPrintable(text_));
    std::fflush(err_);
    drawn_ = true;
}

Session::Session(const GlobalOptions& o, Prompter& prompter, bool withAdaptor)
    : prompter_(prompter),
      networkFile_(o.networkFile),
      settings_(o.settingsFile.isEmpty() ? std::make_unique<ToolSettings>()
                                         : std::make_unique<ToolSettings>(o.settingsFile)),
      // No dialogs on the command line: files are named by options.
      files_(std::make_unique<NoFileChooser>()),
      main_(std::make_unique<NoBusySwitching>()) {
    // Construction order matters: the runtime comes before the line, and the backend or line
    // before the HID control, which the station communication then uses.
    if (!withAdaptor) {
        runtime_ = std::make_unique<QtRuntime>();
        backend_ = std::make_unique<NoHidBackend>();
    } else if (o.simulate) {
        QString error;
        auto scenario = sim::Scenario::load(o.scenario, &error);
        // A scenario that fails to load is a usage error, raised before anything is opened.
        if (!scenario)
            throw UsageError(error);
        runtime_ = o.virtualTime ? std::unique_ptr<Runtime>(std::make_unique<VirtualRuntime>())
                                 : std::unique_ptr<Runtime>(std::make_unique<QtRuntime>());
        // In simulation the line supplies the adaptor and backend_ stays empty.
        line_ = std::make_unique<sim::VirtualLine>(*runtime_, *scenario);
    } else {
        runtime_ = std::make_unique<QtRuntime>();
        backend_ = std::make_unique<HidApiBackend>();
    }
    log_ = std::make_unique<HidLog>();
    hid_ = std::make_unique<TUSB_HID_Control>(line_ ? line_->adaptor() : *backend_, prompter_, *log_);
    hid_->setDevicePath(o.adaptorPath);
    // With no adaptor there is no list to wait for, so the wait below returns at once.
    bool listed = !withAdaptor;
    QObject::connect(hid_.get(), &TUSB_HID_Control::deviceListChanged, [&listed] { listed = true; });
    com_ = std::make_unique<TComChargeStation>(*hid_, *runtime_, prompter_);
    // The HID layer lists its devices once the event loop runs.
    runtime_->waitWhile([&listed] { return !listed; });
    // The lambda holds a reference to a local, so every connection to deviceListChanged is dropped
    // before the constructor returns.
    QObject::disconnect(hid_.get(), &TUSB_HID_Control::deviceListChanged, nullptr, nullptr);
    snapshots_ = std::make_unique<SnapshotStore>(o.snapshotsDir);
    review_ = std::make_unique<CliReview>(o.dryRun);
    guard_ = std::make_unique<WriteGuard>(*snapshots_, *review_);
    // The context bundles references to the members above, so those must outlive the models built
    // on it.
    ctx_ = std::make_unique<StationContext>(
        StationContext{*com_, *runtime_, prompter_, *files_, *settings_, *main_, guard_.get()});
}

Session::~Session() = default;

StationModels& Session::set() {
    if (!models_)
        models_ = std::make_unique<StationModels>(*ctx_);
    return *models_;
}

// The file loads at most once per session: the flag is set before loading, so a failed load throws
// once and later calls return the model without retrying.
NetworkModel& Session::network(bool withFile) {
    NetworkModel& network = set().network;
    if (withFile && !networkLoaded_) {
        networkLoaded_ = true;
        // With no file named, the model loads from its own default source.
        const bool loaded =
            networkFile_.isEmpty() ? network.loadNetworkFile() : network.loadNetworkFile(networkFile_);
        if (!loaded)
            throw FileError(network.fileError().toStdString());
    }
    return network;
}

ConnectorsModel& Session::connectors() {
    return set().connectors;
}

ConfigurationKeysModel& Session::keys() {
    set().join();
    return set().keys;
}

ProgramCardsModel& Session::programCards() {
    set().join();
    set().cards.setStopRequest([] { return interruptSignal() != 0; });
    return set().cards;
}

StationModel& Session::stationModel() {
    return set().station;
}

StationModels& Session::models() {
    // The network file is loaded only when one was named on the command line.
    network(!networkFile_.isEmpty());
    set().join();
    return set();
}

bool Session::adaptorPresent() const {
    // A listed device record with no open Device does not count as present.
    return std::any_of(hid_->Devices().begin(), hid_->Devices().end(),
                       [](const auto& rec) { return rec->Device != nullptr; });
}

QString Session::adaptorUnusable() const {
    // Returns the first busy reason found; empty means no open device reported one.
    for (const auto& rec : hid_->Devices()) {
        if (rec->Device && !rec->Device->busyReason().isEmpty())
            return rec->Device->busyReason();
    }
    return {};
}

QString Context::arg(qsizetype index) const {
    // wordCount skips the command words; an index past the end yields an empty string.
    return parser.positionalArguments().value(wordCount + index);
}

QStringList Context::args() const {
    return parser.positionalArguments().mid(wordCount);
}

Session& Context::station(bool refuseBusy) {
    // The first call decides how the session is built; later calls reuse it whatever they pass.
    if (!session_)
        session_ = std::make_unique<Session>(options, prompter, true);
    if (refuseBusy && !session_->adaptorUnusable().isEmpty())
        throw CommandFailed(kNoStation);
    // Said at once: no request could be answered, and waiting for one tells the user nothing.
    if (refuseBusy && !session_->adaptorPresent()) {
        prompter.error(
            options.adaptorPath.isEmpty()
                ? QStringLiteral("No station adaptor is connected.\r\n\r\nConnect the adaptor and retry.")
                : QStringLiteral("No station adaptor is connected at %1.\r\n\r\n\"devices\" lists the "
                                 "adaptors and their paths.")
                      .arg(options.adaptorPath));
        throw CommandFailed(kNoStation);
    }
    return *session_;
}

Session& Context::files() {
    // If station() ran first, its session with the adaptor is reused here too.
    if (!session_)
        session_ = std::make_unique<Session>(options, prompter, false);
    return *session_;
}

qint64 parseNumber(const QString& text, const char* what, qint64 min, qint64 max) {
    bool ok = false;
    // "0x1F" parses as hexadecimal 31, other text as decimal; both bounds are inclusive.
    const qint64 v = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                         ? text.mid(2).toLongLong(&ok, 16)
                         : text.toLongLong(&ok, 10);
    if (!ok || v < min || v > max) {
        throw UsageError(QStringLiteral("%1 must be a number from %2 to %3, not \"%4\"")
                             .arg(QLatin1String(what))
                             .arg(min)
                             .arg(max)
                             .arg(text));
    }
    return v;
}

unsigned stationVersion(Context& c) {
    Session& s = c.station();
    const unsigned sw = s.com().GetFirmwareVersions(true);
    // Zero stands for no version; a reply carrying 0 is treated the same as no reply.
    if (sw != 0)
        return sw;
    // The link has said why when nothing came back; a reply that carries version 0 is no version either.
    if (s.com().ReplyReceived())
        c.prompter.error(QStringLiteral("The charge station did not report its firmware version."));
    throw CommandFailed(kNoStation);
}

void checkOutput(const QString& path, StandardOutput standardOutput) {
    // "-" is accepted only where the caller allows standard output.
    if (path == files::kStandardOutput && standardOutput == StandardOutput::Allowed)
        return;
    if (path == files::kStandardOutput)
        throw UsageError(QStringLiteral(
            "standard output (\"-\") cannot take this file here (a configuration file's code covers its "
            "name; --json prints there): name a file"));
    // Found now, not after the whole station was read; nothing at the path changes.
    if (const QString problem = files::outputProblem(path); !problem.isEmpty())
        throw UsageError(problem);
}

bool writeStandardOutput(std::FILE* out, const QByteArray& bytes, QString* error) {
    // Succeeds only if every byte was written, the flush worked and the stream shows no error;
    // errno then describes the failing call.
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out) == std::size_t(bytes.size()) &&
        std::fflush(out) == 0 && !std::ferror(out))
        return true;
    *error = QStringLiteral("standard output could not be written: %1")
                 .arg(QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

bool saveOutput(Context& c, const QString& path, const QByteArray& bytes, QString* error) {
    return path == files::kStandardOutput ? writeStandardOutput(c.out, bytes, error)
                                          : files::writeOutput(path, bytes, error);
}

void storeRead(Context& c, const std::function<void()>& fromStation) {
    // Only ConversionError becomes a message and exit status 1; other exceptions pass to the
    // caller.
    try {
        fromStation();
    } catch (const ConversionError& e) {
        c.prompter.error(QString::fromLocal8Bit(e.what()));
        throw CommandFailed(kFailed);
    }
}

QString alignedColumns(const std::vector<QStringList>& lines) {
    // Each column's width is the longest cell in it across all rows, so rows may have different
    // lengths.
    std::vector<qsizetype> widths;
    for (const QStringList& line : lines) {
        widths.resize(std::max(widths.size(), std::size_t(line.size())), 0);
        for (qsizetype i = 0; i < line.size(); ++i)
            widths[std::size_t(i)] = std::max(widths[std::size_t(i)], line[i].size());
    }
    QStringList out;
    for (const QStringList& line : lines) {
        QString text;
        for (qsizetype i = 0; i < line.size(); ++i)
            text +=
                (i == 0 ? line[i].rightJustified(widths[0]) : line[i].leftJustified(widths[std::size_t(i)])) +
                QStringLiteral("  ");
        out << text.trimmed();
    }
    return out.join(QLatin1Char('\n'));
}

QString resultOf(Outcome outcome, const QString& status) {
    // An unconfirmed outcome overrides the status text, matching exit status 4.
    return outcome == Outcome::Unconfirmed ? QStringLiteral("unconfirmed") : status;
}

int exitStatus(Outcome outcome) {
    switch (outcome) {
        case Outcome::Complete:
            return kOk;
        case Outcome::NoStation:
            return kNoStation;
        case Outcome::Unconfirmed:
            return kUnconfirmed;
        case Outcome::Declined:
        // Declined and Failed both map to exit status 1.
        case Outcome::Failed:
            break;
    }
    return kFailed;
}

bool CliReview::approve(const Changes& changes) {
    // After a signal, approval is refused and remembered, so nothing further is written.
    if (interruptSignal() != 0) {
        declinedForInterrupt_ = true;
        return false;
    }
    reviewed_ = true;
    all_.insert(all_.end(), changes.begin(), changes.end());
    pending_ << (changes.empty() ? QStringList{QStringLiteral("No changes.")} : describe(changes));
    // In a dry run the changes are recorded and described but the write is declined.
    return !dryRun_;
}

void CliReview::clear() {
    reviewed_ = false;
    all_.clear();
    pending_.clear();
}

QStringList CliReview::takeLines() {
    QStringList lines;
    // Swapping empties the pending list, so each batch of lines is shown once.
    lines.swap(pending_);
    return lines;
}

void showChanges(Context& c) {
    Session* s = c.openSession();
    // Without a session nothing was reviewed, so there is nothing to show.
    if (!s)
        return;
    for (const QString& line : s->review().takeLines())
        c.line(line);
}

bool stoppedByDryRun(Context& c, Outcome outcome) {
    Session* s = c.openSession();
    // A decline counts as a dry-run stop only if a review actually took place; any other decline
    // stays a failure.
    return s && outcome == Outcome::Declined && s->review().dryRun() && s->review().reviewed();
}

int runPageProgram(Context& c, const std::function<Outcome(FlowObserver&)>& program,
                   const std::function<void()>& report) {
    CliProgress progress(c.err);
    // Changes are shown before the dry-run check, so a dry run still prints what would have been
    // written.
    const Outcome outcome = program(progress);
    showChanges(c);
    if (stoppedByDryRun(c, outcome)) {
        c.line(kDryRunResult);
        c.json[QStringLiteral("result")] = kDryRunResult;
        return kOk;
    }
    if (report)
        report();
    const QString status = progress.lastStatus();
    c.line(status);
    c.json[QStringLiteral("result")] = resultOf(outcome, status);
    // A changed station replaces the JSON result but leaves the exit status to the outcome.
    if (Session* s = c.openSession(); s && s->guard().stationChanged())
        c.json[QStringLiteral("result")] = QStringLiteral("stationChanged");
    return exitStatus(outcome);
}

QString adaptorKind(TComChargeStation& com) {
    return com.isLmAdaptor() ? QStringLiteral("LM") : QStringLiteral("basic");
}

}  // namespace sd::cli
