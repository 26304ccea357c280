// Whitelist commands: the ChargePoint's whitelist read into the ProgramCards model's rows and printed or
// saved as CSV (read), cleared (clear), and replaced by the cards of a CSV file (program), each by the
// model's own flow with its questions, texts and restart.
#include "cli/Commands.h"

#include "platform/SafeFile.h"
#include "station/ProgramCardsModel.h"
#include "station/WhitelistRecords.h"

#include <QJsonArray>

#include <vector>

namespace sd::cli {

namespace {

using whitelist::Entry;

QJsonArray entriesJson(const std::vector<Entry>& list) {
    QJsonArray out;
    for (const Entry& e : list) {
        out.append(QJsonObject{
            {QStringLiteral("card_id"), e.cardId},
            {QStringLiteral("expiry"), whitelist::expiryText(e.expiry)},
            {QStringLiteral("group_id"), e.groupId},
            {QStringLiteral("pause_s"), e.pause},
            {QStringLiteral("max_current_a"),
             e.current == whitelist::kNoLimitation ? QJsonValue() : QJsonValue(e.current / 10.0)}});
    }
    return out;
}

// The rows as the page's grid shows them, with the entries' numbers in the first column.
QString gridText(const ProgramCardsModel& cards) {
    std::vector<QStringList> lines;
    QStringList header;
    for (int c = 0; c < whitelist::kColumns; ++c)
        header << whitelist::columnTitle(c);
    lines.push_back(header);
    for (const QStringList& row : cards.rows())
        lines.push_back(row);
    return alignedColumns(lines);
}

using Flow = Outcome (ProgramCardsModel::*)(FlowObserver&);

// Runs one of the model's whitelist flows with its bar drawn on stderr. The answer is the last status text
// shown in the run, as the page's info label keeps it from one flow to the next (of a read, only in JSON:
// the list itself is the answer).
int runFlow(Context& c, ProgramCardsModel& cards, Flow flow, QString& lastStatus, const QString& declined,
            bool printStatus = true) {
    CliProgress progress(c.err);
    const Outcome outcome = (cards.*flow)(progress);
    showChanges(c);
    if (stoppedByDryRun(c, outcome)) {
        c.line(kDryRunResult);
        c.json[QStringLiteral("result")] = kDryRunResult;
        return kOk;
    }
    if (!progress.lastStatus().isEmpty())
        lastStatus = progress.lastStatus();
    if (!lastStatus.isEmpty()) {
        if (printStatus)
            c.line(lastStatus);
        c.json[QStringLiteral("result")] = resultOf(outcome, lastStatus);
    }
    if (outcome == Outcome::Declined && !c.station().review().declinedForInterrupt())
        c.prompter.error(declined);
    return exitStatus(outcome);
}

const QString kNeedsYes = QStringLiteral("confirm on a terminal or give --yes.");

}  // namespace

int cmdWhitelistRead(Context& c) {
    const bool toFile = c.isSet(QStringLiteral("output"));
    const QString output = c.value(QStringLiteral("output"));
    if (toFile)
        checkOutput(output, c.options.json ? StandardOutput::Refused : StandardOutput::Allowed);
    ProgramCardsModel& cards = c.station().programCards();
    QString lastStatus;
    const int status = runFlow(c, cards, &ProgramCardsModel::WlRead, lastStatus, QString(), false);
    if (status != kOk)
        return status;
    // Cells the station holds but the grid would refuse are shown as they are; the CSV needs valid ones.
    QString problem;
    const auto list = cards.entries(&problem);
    c.json[QStringLiteral("version")] = static_cast<qint64>(cards.wlVersion());
    c.json[QStringLiteral("position")] = cards.wlLast();
    if (list)
        c.json[QStringLiteral("whitelist")] = entriesJson(*list);
    if (!toFile) {
        c.line(gridText(cards));
        return kOk;
    }
    if (!list) {
        c.prompter.error(QStringLiteral("The whitelist cannot be saved as CSV: %1").arg(problem));
        return kFailed;
    }
    if (QString error; !saveOutput(c, output, whitelist::toCsv(*list), &error)) {
        c.prompter.error(QStringLiteral("The whitelist was read but could not be saved: %1").arg(error));
        return kFailed;
    }
    const QString saved = QStringLiteral("%1 cards saved as %2").arg(list->size()).arg(output);
    if (output == files::kStandardOutput)
        c.prompter.information(saved);
    else
        c.line(saved);
    c.json[QStringLiteral("file")] = output;
    return kOk;
}

int cmdWhitelistClear(Context& c) {
    QString lastStatus;
    const int status = runFlow(c, c.station().programCards(), &ProgramCardsModel::WlClear, lastStatus,
                               QStringLiteral("The whitelist was not cleared: ") + kNeedsYes);
    if (status == kOk)
        c.stationHolds << QStringLiteral("The whitelist was cleared; the station was restarted.");
    return status;
}

int cmdWhitelistProgram(Context& c) {
    // The file is read and checked whole before the station is touched.
    const QString path = c.arg(0);
    QString error;
    const auto bytes = files::readInput(path, files::kWhitelistCsvLimit, &error);
    if (!bytes)
        throw UsageError(error);
    const auto list = whitelist::fromCsv(*bytes, &error);
    if (!list)
        throw UsageError(QStringLiteral("%1, %2").arg(path, error));
    ProgramCardsModel& cards = c.station().programCards();
    // As on the page: Read, Import CSV, Program. The read brings the station's list version, which Program
    // writes back, and its position, from which the rows are written.
    QString lastStatus;
    if (const int read = runFlow(c, cards, &ProgramCardsModel::WlRead, lastStatus, QString(), false);
        read != kOk)
        return read;
    cards.setEntries(*list);
    const int status = runFlow(c, cards, &ProgramCardsModel::WlProgram, lastStatus,
                               QStringLiteral("The whitelist was not programmed: ") + kNeedsYes);
    c.json[QStringLiteral("cards")] = static_cast<int>(list->size());
    if (status == kOk)
        c.stationHolds << QStringLiteral("The whitelist holds %1 of %2 cards; the station was restarted.")
                              .arg(cards.programmedCards())
                              .arg(list->size());
    return status;
}

}  // namespace sd::cli
