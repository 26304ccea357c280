// Production mode: station after station from one template, each with its own values, each done once. The
// adaptor stays plugged in while its cable moves from station to station; the command waits for the next
// station, programs it as program does (snapshot, changes, write, verify, restart) and appends its result.
#include "cli/Commands.h"

#include "link/Communicatie.h"
#include "link/Runtime.h"
#include "link/USBHIDCtrl.h"
#include "platform/SafeFile.h"
#include "station/Production.h"
#include "station/StationContext.h"
#include "station/StationModel.h"
#include "station/StationSet.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>

#include <csignal>
#include <limits>

namespace sd::cli {

namespace {

using production::Result;

// The period each poll in nextStation aims at: the time the poll itself took is taken off the
// sleep, so a poll of 300 ms sleeps 700 ms and a poll of 1200 ms sleeps 0.
constexpr int kPollIntervalMs = 1000;
// Values are checked before the first station as the newest firmware takes them; each station checks them
// again at its own.
constexpr unsigned kNewestFirmware = std::numeric_limits<unsigned>::max();

// Written by askStop and cleared by StopOnSignals; read by the batch loop and by nextStation
// between polls, so a stop takes effect between stations or between polls. A volatile
// std::sig_atomic_t is the type a signal handler may write under the C and C++ standards.
volatile std::sig_atomic_t stopAsked = 0;

// The first Ctrl+C, SIGTERM or SIGHUP lets the station in progress finish; a second one ends the process at
// once.
extern "C" void askStop(int signal) {
    // The flag only asks: the station in progress is finished by the loop, which checks the flag
    // before it waits for the next one.
    stopAsked = 1;
    // With the default action back, the same signal sent again ends the process as its default
    // does, without reaching this handler.
    std::signal(signal, SIG_DFL);
}

// Installs askStop for the life of the batch loop and puts back the handlers that were there
// before when it goes out of scope, also when the loop returns early. Copying is deleted so that
// one object alone restores the saved handlers.
class StopOnSignals {
  public:
    StopOnSignals() {
        // A stop left set by an earlier scope in the same process would otherwise end this batch
        // before its first station.
        stopAsked = 0;
        // std::signal returns the handler it replaces, which the destructor puts back.
        interrupt_ = std::signal(SIGINT, askStop);
        terminate_ = std::signal(SIGTERM, askStop);
#ifdef SIGHUP
        hangUp_ = std::signal(SIGHUP, askStop);
#endif
    }
    ~StopOnSignals() {
        // The saved handler is restored even where askStop has already set SIG_DFL for that
        // signal.
        std::signal(SIGINT, interrupt_);
        std::signal(SIGTERM, terminate_);
#ifdef SIGHUP
        std::signal(SIGHUP, hangUp_);
#endif
    }
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

  private:
    void (*interrupt_)(int);
    void (*terminate_)(int);
    // Set only where SIGHUP exists, and read only there.
    void (*hangUp_)(int) = nullptr;
};

// The sections of a configuration file each page programs.
QStringList sectionsOf(const QList<const ProgrammedPage*>& chosen, const IniDocument& templ) {
    // A "keys" page gives Settings, a "network" page gives Network, and any other page gives every
    // template section whose name starts with Connector, in any case. With pages keys,connectors
    // and a template holding Settings, Network, Connector1 and Connector2, the result is Settings,
    // Connector1, Connector2.
    QStringList sections;
    for (const ProgrammedPage* p : chosen) {
        const QString name = QLatin1String(p->name);
        if (name == QLatin1String("keys"))
            sections << QStringLiteral("Settings");
        else if (name == QLatin1String("network"))
            sections << QStringLiteral("Network");
        else
            for (const QString& s : templ.ReadSections())
                if (s.startsWith(QLatin1String("Connector"), Qt::CaseInsensitive))
                    sections << s;
    }
    return sections;
}

// Carries what the batch needs from station to station: refusedInput runs once before the first
// station, then nextStation, program and report run in that order for each one. c and s are
// references, so a Line lives only inside cmdBatch, within its Context.
struct Line {
    Context& c;
    Session& s;
    QList<const ProgrammedPage*> chosen;
    bool pagesNamed = false;
    config::OpenResult templ;
    // Absent without --values; then each station gets the template alone, and no station is
    // skipped for lacking a row.
    std::optional<production::ValuesFile> values;
    QString valuesPath;
    // Absent without --results; then no serial counts as already done, and results go to stdout
    // only.
    std::optional<production::ResultsFile> results;
    QString resultsPath;

    // Every row's values as the pages take them, before any station is touched. Empty when they all pass;
    // otherwise the file, line and column of the first that does not, and why.
    QString refusedInput() {
        // The session's pages serve as scratch: each distribute loads a whole file into them,
        // replacing what the previous call loaded.
        StationModels& pages = s.models();
        if (!config::distribute(pages, c.prompter, templ.file, templ.oldLayout))
            return QStringLiteral("the template's values cannot be loaded");
        // Checked as the newest firmware takes the values, so what is refused here is refused
        // before any station is reached.
        if (const QStringList refused = refusedValues(pages, chosen, kNewestFirmware); !refused.isEmpty())
            return QStringLiteral("the template holds values that cannot be programmed:\r\n%1")
                .arg(refused.join(QStringLiteral("\r\n")));
        if (!values)
            return {};
        // Each row is first tried whole on the template; only a row that fails is taken apart to
        // find which value is at fault.
        for (const production::StationValues& row : values->rows()) {
            if (config::distribute(pages, c.prompter, production::withValues(templ.file, row),
                                   templ.oldLayout) &&
                refusedValues(pages, chosen, kNewestFirmware).isEmpty())
                continue;
            // Which value it is: each alone on the template.
            for (const production::Value& v : row.values) {
                // Each value is put alone on the template, so the value named is the first one
                // that fails by itself, with its line and column in the values file.
                const bool loaded = config::distribute(pages, c.prompter,
                                                       production::withValue(templ.file, v), templ.oldLayout);
                const QStringList refused =
                    loaded ? refusedValues(pages, chosen, kNewestFirmware) : QStringList{};
                if (!loaded || !refused.isEmpty())
                    return QStringLiteral("%1 line %2 column %3: %4/%5 \"%6\" cannot be programmed%7")
                        .arg(valuesPath)
                        .arg(row.line)
                        .arg(v.column)
                        .arg(v.section, v.key, v.value,
                             refused.isEmpty()
                                 ? QString()
                                 : QStringLiteral(":\r\n") + refused.join(QStringLiteral("\r\n")));
            }
            // Every value passed alone, so only their combination is refused; the message names
            // the row's line but no column.
            return QStringLiteral("%1 line %2: the row's values cannot be programmed together")
                .arg(valuesPath)
                .arg(row.line);
        }
        return {};
    }

    // Polls the version about once a second, quietly, until a station answers whose serial is not `left`
    // (the station just dealt with, while its cable is still on it). Nothing when a stop was asked.
    std::optional<std::pair<unsigned, QString>> nextStation(const std::optional<QString>& left) {
        Runtime& runtime = s.context().runtime;
        // A copy of left that is cleared once no station answers: the station just dealt with is
        // ignored while its cable stays on, but if it is unplugged and plugged in again it is
        // taken again.
        std::optional<QString> still = left;
        c.prompter.information(QStringLiteral("Waiting for a station …"));
        while (!stopAsked) {
            const qint64 started = runtime.nowMs();
            const unsigned sw = s.com().GetFirmwareVersions(false);
            if (sw != 0) {
                // An empty record is not taken as a station, and polling goes on. A record without
                // a serial still returns, with an empty serial, which program then skips.
                const QString record = StationModel::ReadSerialRecord(s.com(), sw);
                const QString serial = StationModel::serialOf(record);
                if (!record.isEmpty() && (!still || serial != *still))
                    return std::pair{sw, serial};
            } else {
                still.reset();  // it stopped answering: whatever answers next is another station
            }
            // Only this station's lines are kept: a line runs for days.
            if (c.options.logFile.isEmpty())
                s.log().clear();
            runtime.sleep(
                static_cast<int>(std::max<qint64>(0, kPollIntervalMs - (runtime.nowMs() - started))));
        }
        return std::nullopt;
    }

    Result program(unsigned sw, const QString& serial) {
        // The outcome stays failed until the programming shows otherwise. The time is set again
        // when the station is done, so each result carries its end time.
        Result r{QDateTime::currentDateTimeUtc(), serial, production::kFailed, {}, {}};
        // Results and values are both looked up by serial, so a station without one cannot be
        // matched to either.
        if (serial.isEmpty()) {
            r.outcome = production::kSkipped;
            r.message = QStringLiteral("no serial");
            return r;
        }
        // A serial the results file holds as done is skipped, so a batch started again with the
        // same results file goes on where it stopped.
        if (results && results->done(serial)) {
            r.outcome = production::kSkipped;
            r.message = QStringLiteral("already done");
            return r;
        }
        const production::StationValues* own = values ? values->find(serial) : nullptr;
        if (values && !own) {
            r.outcome = production::kSkipped;
            r.message = QStringLiteral("no values");
            return r;
        }
        c.prompter.information(QStringLiteral("Station %1:").arg(serial));
        // Errors and review are cleared so that firstError and the changes describe this station
        // only.
        c.prompter.clearErrors();
        s.review().clear();
        // The template itself stays as it was checked; each station gets a copy with its own row's
        // values written over it.
        config::OpenResult file = templ;
        if (own)
            file.file = production::withValues(templ.file, *own);
        int status = kFailed;
        try {
            StationModels& pages = readStation(c);
            GuardedOperation operation(c, QStringLiteral("batch"));
            status = programFile(c, &file, chosen, pagesNamed, sw, pages);
            // The snapshot's id goes into the result, so the station can be put back with revert.
            if (const auto& kept = s.guard().lastSnapshot())
                r.snapshot = kept->id;
        } catch (const CommandFailed& e) {
            // CommandFailed carries the status to record; any other exception leaves the batch
            // altogether.
            status = e.status;
        }
        // What programFile would print as its answer goes to stderr, so that stdout holds only the
        // result lines.
        for (const QString& line : c.takeText())
            std::fprintf(c.err, "%s\n", qPrintable(forTerminal(line)));
        // Cleared so that fields programFile set for this station do not reach the batch's own
        // JSON answer.
        c.json = {};
        r.time = QDateTime::currentDateTimeUtc();
        if (status == kOk || status == kUnconfirmed) {
            r.outcome = status == kOk ? production::kOk : production::kUnconfirmed;
            QStringList names;
            for (const ProgrammedPage* p : chosen)
                names << QLatin1String(p->name);
            r.message = QStringLiteral("programmed %1").arg(names.join(QLatin1Char(',')));
            if (status == kUnconfirmed)
                r.message += QStringLiteral("; the restart was not confirmed: restart the station");
        } else {
            // simplified() joins the error's lines with single spaces, so the message stays on one
            // result line.
            r.message = c.prompter.firstError().isEmpty()
                            ? QStringLiteral("the station could not be programmed")
                            : c.prompter.firstError().simplified();
        }
        return r;
    }

    // The result in the results file first, synced, then on stdout: a line seen is a line kept.
    bool report(const Result& r) {
        QString error;
        // A result that cannot be appended ends the batch (cmdBatch returns kFailed) before it is
        // printed, so stdout never shows a line the results file does not hold.
        if (results && !results->append(r, &error)) {
            c.prompter.error(error);
            return false;
        }
        if (c.options.json) {
            const QJsonObject o{{QStringLiteral("time"), r.time.toString(Qt::ISODateWithMs)},
                                {QStringLiteral("serial"), r.serial},
                                {QStringLiteral("outcome"), r.outcome},
                                {QStringLiteral("message"), r.message},
                                {QStringLiteral("snapshot"), r.snapshot}};
            std::fprintf(c.out, "%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
        } else {
            std::fprintf(c.out, "%s\n", qPrintable(production::resultLine(r)));
        }
        // Flushed for each station, so a reader at the other end of a pipe sees each result at
        // once.
        std::fflush(c.out);
        const QString who = r.serial.isEmpty() ? QStringLiteral("a station without a serial") : r.serial;
        c.prompter.information(r.outcome == production::kOk
                                   ? QStringLiteral("Done: %1 ok. Connect the next station.").arg(who)
                                   : QStringLiteral("Done: %1 %2 (%3). Connect the next station.")
                                         .arg(who, r.outcome, r.message));
        return true;
    }
};

}  // namespace

int cmdBatch(Context& c) {
    const bool pagesNamed = c.isSet(QStringLiteral("pages"));
    // Without --pages the batch programs keys and network only; the program command's default also
    // takes connectors.
    const QList<const ProgrammedPage*> chosen =
        chosenPages(pagesNamed ? c.value(QStringLiteral("pages")) : QStringLiteral("keys,network"));
    // Zero means no limit. --count itself accepts 1 up to INT_MAX, so zero can only come from
    // leaving the option out.
    qint64 count = 0;
    if (c.isSet(QStringLiteral("count")))
        count = parseNumber(c.value(QStringLiteral("count")), "--count", 1, std::numeric_limits<int>::max());
    const config::OpenResult templ = checkedFile(c, c.arg(0));
    const QString templateName = QFileInfo(c.arg(0)).fileName();

    std::optional<production::ValuesFile> values;
    const QString valuesPath = c.value(QStringLiteral("values"));
    if (c.isSet(QStringLiteral("values"))) {
        QString error;
        const auto bytes = files::readInput(valuesPath, files::kValuesLimit, &error);
        if (!bytes) {
            c.prompter.error(error);
            return kUsage;
        }
        values = production::ValuesFile::parse(*bytes, &error);
        if (!values) {
            c.prompter.error(QStringLiteral("%1 %2").arg(valuesPath, error));
            return kUsage;
        }
        // Every column of the values file must name a key in a section the chosen pages program.
        // With pages keys,network, a Connector1 column is refused here with status 2 before any
        // station is touched.
        if (const QString unknown =
                production::unknownColumn(*values, templ.file, sectionsOf(chosen, templ.file));
            !unknown.isEmpty()) {
            c.prompter.error(QStringLiteral("%1 %2 (template %3)").arg(valuesPath, unknown, templateName));
            return kUsage;
        }
    }
    std::optional<production::ResultsFile> results;
    const QString resultsPath = c.value(QStringLiteral("results"));
    if (c.isSet(QStringLiteral("results"))) {
        // The results file is opened before any station, so a path that cannot be opened ends with
        // status 2 and nothing sent.
        results.emplace();
        QString error;
        if (!results->open(resultsPath, &error)) {
            c.prompter.error(error);
            return kUsage;
        }
    }

    Line line{c,          c.station(false),   chosen,     pagesNamed, templ, std::move(values),
              valuesPath, std::move(results), resultsPath};
    // The input is judged on the pages of c.station(false), before c.station() below demands the
    // adaptor.
    if (const QString refused = line.refusedInput(); !refused.isEmpty()) {
        c.prompter.error(QStringLiteral("Nothing was programmed: %1").arg(refused));
        return kUsage;
    }
    c.station();  // no adaptor, or another process's: status 3

    // Signals are taken over only from here, so a Ctrl+C during the checks above keeps its former
    // effect.
    StopOnSignals signals;
    int done = 0;
    int programmed = 0;
    int unconfirmed = 0;
    int failed = 0;
    int skipped = 0;
    std::optional<QString> left;
    // With count 0, the loop ends only on a stop or when nextStation returns nothing.
    while (!stopAsked && (count == 0 || done < count)) {
        const auto next = line.nextStation(left);
        if (!next)
            break;
        const Result r = line.program(next->first, next->second);
        // An outcome isDone accepts counts as programmed, kFailed counts as failed, and every
        // other outcome counts as skipped.
        ++done;
        (production::isDone(r.outcome) ? programmed : r.outcome == production::kFailed ? failed : skipped)++;
        // Unconfirmed stations also count as programmed; this counter picks them out for the
        // warning and the exit status.
        unconfirmed += r.outcome == production::kUnconfirmed ? 1 : 0;
        // A results file that cannot be written ends the batch at once, without the summary.
        if (!line.report(r))
            return kFailed;
        // Set for every station, skipped ones too, so that none is taken twice while its cable is
        // still on.
        left = next->second;
    }
    if (stopAsked)
        c.prompter.information(QStringLiteral("Stopped."));
    c.prompter.information(QStringLiteral("%1 stations: %2 programmed, %3 failed, %4 skipped.")
                               .arg(done)
                               .arg(programmed)
                               .arg(failed)
                               .arg(skipped));
    if (unconfirmed > 0)
        c.prompter.warning(
            QStringLiteral("%1 of them did not confirm their restart: restart them to apply the changes.")
                .arg(unconfirmed));
    c.json[QStringLiteral("stations")] = done;
    c.json[QStringLiteral("programmed")] = programmed;
    c.json[QStringLiteral("unconfirmed")] = unconfirmed;
    c.json[QStringLiteral("failed")] = failed;
    c.json[QStringLiteral("skipped")] = skipped;
    // A failure outranks an unconfirmed restart, and skipped stations alone leave the status at
    // kOk. For example, 3 programmed with 1 of them unconfirmed, 2 skipped and none failed give
    // kUnconfirmed.
    return failed > 0 ? kFailed : unconfirmed > 0 ? kUnconfirmed : kOk;
}

}  // namespace sd::cli
