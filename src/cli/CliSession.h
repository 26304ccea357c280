// What every command of stationdesk-cli shares: the session (runtime, HID layer, station link and the pages'
// context, opened only when a command first needs it), the answer on stdout (text or one JSON object),
// messages and progress on stderr, and the exit statuses. No parsing here: the command table does that.
#pragma once

#include "cli/Cli.h"
#include "link/ProtocolDecoder.h"
#include "platform/Prompter.h"
#include "station/Changes.h"
#include "station/Flow.h"
#include "station/Snapshots.h"

#include <QCommandLineParser>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace sd {
class FileChooser;
class HidBackend;
class HidLog;
class MainActions;
class NetworkModel;
class ProgramCardsModel;
class Runtime;
class ToolSettings;
struct StationContext;
class TComChargeStation;
class ConfigurationKeysModel;
class ConnectorsModel;
class StationModel;
class StationModels;
class TUSB_HID_Control;
namespace sim {
class VirtualLine;
}
}  // namespace sd

namespace sd::cli {

// A command line that cannot be run as given; nothing has been sent to the station. Exit status 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    explicit UsageError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// A file that cannot be read or written; its message has been shown. Exit status 2.
class FileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The global options, as parsed before the command.
struct GlobalOptions {
    bool simulate = false;
    QString scenario;
    bool virtualTime = false;
    QString logFile;
    protocol::LogFormat logFormat = protocol::LogFormat::Raw;
    QString settingsFile;
    QString networkFile;
    bool yes = false;
    bool json = false;
    // Read the station and show what the writing command would change; write nothing.
    bool dryRun = false;
    QString snapshotsDir;  // empty: the platform's folder
    QString adaptorPath;   // empty: the first station adaptor found
};

// "\r\n" in the station texts is one line break on a terminal.
QString forTerminal(QString text);

// Messages go to stderr; questions are answered by --yes, or asked on a terminal.
class CliPrompter : public Prompter {
  public:
    CliPrompter(std::FILE* err, bool yes) : err_(err), yes_(yes) {}
    void message(Kind kind, const QString& text) override;
    using Prompter::confirm;
    // Only --yes or a typed 'y' say Yes, whatever the question's default.
    bool confirm(const QString& text, Default byDefault) override;
    // The last error shown; empty when none was.
    const QString& lastError() const { return lastError_; }
    // The first error shown since clearErrors, which names the cause where later ones name its effects.
    const QString& firstError() const { return firstError_; }
    void clearErrors() {
        lastError_.clear();
        firstError_.clear();
    }

  private:
    std::FILE* err_;
    bool yes_;
    QString lastError_;
    QString firstError_;
};

// A flow's bar on a terminal (nothing elsewhere), and its status texts, kept for the answer.
class CliProgress : public FlowObserver {
  public:
    explicit CliProgress(std::FILE* err);
    ~CliProgress() override;
    CliProgress(const CliProgress&) = delete;
    CliProgress& operator=(const CliProgress&) = delete;
    int maximum() const override { return max_; }
    void setMaximum(int value) override;
    int position() const override { return pos_; }
    void setPosition(int value) override;
    // Shown after the percentage: what the bar is of, the time left.
    void setText(const QString& text);
    void status(const QString& text) override { lastStatus_ = text; }
    const QString& lastStatus() const { return lastStatus_; }

  private:
    void redraw();
    std::FILE* err_;
    bool draw_;
    bool drawn_ = false;
    QString text_;
    QString lastStatus_;
    int max_ = 0;
    int pos_ = 0;
};

// SIGINT, SIGTERM and SIGHUP while a command runs: the first asks it to stop at its next safe point (no write
// begins after it; a write under way finishes its records, verify and restart), a second ends the process at
// once. Batch keeps its own rule (the station in progress finishes).
class InterruptScope {
  public:
    InterruptScope();
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;
};
// The signal that asked to stop, 0 while none did.
int interruptSignal();
// "SIGINT", "SIGTERM", "SIGHUP".
QString signalName(int signal);

// The command line shows the changes a write is about to make and goes on (a dry run stops there): they are
// printed before the command's result, and in --json as "changes".
class CliReview : public ChangeReview {
  public:
    explicit CliReview(bool dryRun) : dryRun_(dryRun) {}
    // After an interrupt, no write begins: the review declines it.
    bool approve(const Changes& changes) override;
    bool reviewed() const { return reviewed_; }
    bool declinedForInterrupt() const { return declinedForInterrupt_; }
    bool dryRun() const { return dryRun_; }
    const Changes& all() const { return all_; }
    // The lines not yet printed.
    QStringList takeLines();
    // Forgets what it was shown: the next station of a line starts afresh.
    void clear();

  private:
    bool dryRun_;
    bool reviewed_ = false;
    bool declinedForInterrupt_ = false;
    Changes all_;
    QStringList pending_;
};

// Everything between a command and the station: runtime, HID layer (real or virtual), log, link, and the
// station's models, so the commands run the same flows as the desktop application.
class Session {
  public:
    // Without the adaptor (the network file commands) no HID device is opened or locked.
    Session(const GlobalOptions& options, Prompter& prompter, bool withAdaptor);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The Network page's model; with withFile its network file is loaded (a missing one is an empty list).
    // A file that cannot be read, or never could be created, is a file error.
    NetworkModel& network(bool withFile);
    // The Connectors model; alone, it takes the station-wide values from what it reads.
    ConnectorsModel& connectors();
    // The whole station, joined, for the station-wide commands (read, program, diff); the network file of
    // --network-file only.
    StationModels& models();
    // The Configuration Keys model, joined to the Connectors model as in the desktop application.
    ConfigurationKeysModel& keys();
    // The ProgramCards page's model, its back-office choice joined to "Use Backend:".
    ProgramCardsModel& programCards();
    // The Station page's model.
    StationModel& stationModel();
    StationContext& context() { return *ctx_; }
    CliReview& review() { return *review_; }
    WriteGuard& guard() { return *guard_; }
    SnapshotStore& snapshots() { return *snapshots_; }
    TComChargeStation& com() { return *com_; }
    TUSB_HID_Control& hid() { return *hid_; }
    HidLog& log() { return *log_; }
    // The adaptor is bound to the link's registration (a basic adaptor may have no product string).
    bool adaptorPresent() const;
    // Why the present adaptor cannot be used (another process has it, no access rights); empty when it can.
    QString adaptorUnusable() const;

  private:
    Prompter& prompter_;
    QString networkFile_;
    std::unique_ptr<ToolSettings> settings_;
    std::unique_ptr<FileChooser> files_;
    std::unique_ptr<MainActions> main_;
    std::unique_ptr<Runtime> runtime_;
    std::unique_ptr<sim::VirtualLine> line_;
    std::unique_ptr<HidBackend> backend_;  // without a virtual line
    std::unique_ptr<HidLog> log_;
    std::unique_ptr<TUSB_HID_Control> hid_;
    std::unique_ptr<TComChargeStation> com_;
    std::unique_ptr<SnapshotStore> snapshots_;
    std::unique_ptr<CliReview> review_;
    std::unique_ptr<WriteGuard> guard_;
    std::unique_ptr<StationContext> ctx_;
    // The station's models, made on first use (before the link they use goes). The connector commands use
    // the list alone; everything that reaches the keys joins the set as the desktop application does.
    StationModels& set();
    std::unique_ptr<StationModels> models_;
    bool networkLoaded_ = false;
};

// One run of one command: its parsed command line, the session (opened on first use) and the answer.
class Context {
  public:
    Context(const GlobalOptions& options, const QCommandLineParser& parser, CliPrompter& prompter,
            std::FILE* err)
        : options(options), parser(parser), prompter(prompter), err(err) {}

    // The positional arguments of the command, in the order of its table row.
    QString arg(qsizetype index) const;
    QStringList args() const;
    QString value(const QString& option) const { return parser.value(option); }
    bool isSet(const QString& option) const { return parser.isSet(option); }

    // The session with the station adaptor. A present adaptor that another process holds ends the command
    // with status 3 (the HID manager has said which process) unless refuseBusy is false.
    Session& station(bool refuseBusy = true);
    // The session without the adaptor, for commands that work on files only.
    Session& files();
    Session* openSession() { return session_.get(); }

    void line(const QString& text) { text_ << text; }
    QJsonObject json;
    // What the station holds after the writes this command finished, for an interrupt's message.
    QStringList stationHolds;
    const QStringList& text() const { return text_; }
    // The answer so far, taken away (a command that answers as it goes).
    QStringList takeText() { return std::exchange(text_, {}); }

    const GlobalOptions& options;
    const QCommandLineParser& parser;
    CliPrompter& prompter;
    std::FILE* err;
    std::FILE* out = stdout;  // for a command that answers as it goes
    // Set by the dispatcher: how many leading positional arguments are the command's words.
    qsizetype wordCount = 0;

  private:
    std::unique_ptr<Session> session_;
    QStringList text_;
};

// Ends a command with this status after its reason has been shown.
class CommandFailed : public std::exception {
  public:
    explicit CommandFailed(int status) : status(status) {}
    const int status;
};

// A number from the command line: decimal or 0x-hex, within [min, max]; otherwise a usage error naming it.
qint64 parseNumber(const QString& text, const char* what, qint64 min, qint64 max);

// The ChargePoint's firmware version. A station that does not answer (or whose answer holds no version)
// ends the command with status 3 after saying why.
unsigned stationVersion(Context& c);

QString adaptorKind(TComChargeStation& com);

// An output file named with -o or --log, refused before anything is sent (status 2) when it could not be
// written after a long read, or is not a regular file. "-" is standard output where the output may go there
// (not beside --json, which prints there).
enum class StandardOutput { Refused, Allowed };
void checkOutput(const QString& path, StandardOutput standardOutput = StandardOutput::Refused);
// Writes the whole of bytes to a stream, checked to the flush; false with *error saying why.
bool writeStandardOutput(std::FILE* out, const QByteArray& bytes, QString* error);
// The bytes saved where checkOutput allowed them ("-": the command's standard output); false with *error
// naming the file.
bool saveOutput(Context& c, const QString& path, const QByteArray& bytes, QString* error);

// Converts what a page has read into its store; a list that is not whole and well formed ends the command
// (status 1) saying why.
void storeRead(Context& c, const std::function<void()>& fromStation);

// Rows as aligned text columns, two blanks apart: the first column (a number) to the right, the others to the
// left.
QString alignedColumns(const std::vector<QStringList>& lines);

// The command's status for a flow's outcome: 0 done, 3 when the flow's own version query got no answer, 4
// written but the restart not confirmed, 1 otherwise.
int exitStatus(Outcome outcome);
// What --json gives as "result": the status text shown, or "unconfirmed" for a restart not confirmed.
QString resultOf(Outcome outcome, const QString& status);

inline const QString kDryRunResult = QStringLiteral("Dry run: nothing was written.");

// The changes the session's review was shown since last asked, as lines of the answer ("No changes." when
// it was shown none).
void showChanges(Context& c);
// A dry run's review declined the write: nothing was written, and that is the command's success.
bool stoppedByDryRun(Context& c, Outcome outcome);

// Runs a Program flow with its bar drawn on stderr, then prints what report adds and the flow's last status
// text. Returns the command's status (exitStatus).
int runPageProgram(Context& c, const std::function<Outcome(FlowObserver&)>& program,
                   const std::function<void()>& report = {});

}  // namespace sd::cli
