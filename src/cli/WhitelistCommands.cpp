// Whitelist commands: the ChargePoint's whitelist read into the ProgramCards page's grid and printed or saved
// as CSV (read), cleared (clear), and replaced by the cards of a CSV file (program), each by the page's own
// flow with its questions, texts and restart.
#include "cli/Commands.h"

#include "pages/ProgramCards.h"
#include "station/WhitelistRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QProgressBar>
#include <QSaveFile>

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

// The grid as the page shows it, with the entries' numbers in the first column.
QString gridText(const TFormProgramCards& page) {
    std::vector<QStringList> lines;
    QStringList header;
    for (int c = 0; c < whitelist::kColumns; ++c)
        header << whitelist::columnTitle(c);
    lines.push_back(header);
    for (int row = 1; row <= page.entryCount(); ++row)
        lines.push_back(page.rowCells(row));
    return alignedColumns(lines);
}

// Runs one of the page's whitelist flows with its bar drawn on stderr; the page's status text is the answer
// (of a read, only in JSON: the list itself is the answer).
int runFlow(Context& c, TFormProgramCards& page, TFormProgramCards::Outcome (TFormProgramCards::*flow)(),
            const QString& declined, bool printStatus = true) {
    CliProgress progress(c.err);
    QProgressBar* bar = page.progressBars().first();
    QObject::connect(bar, &QProgressBar::valueChanged, [&progress, bar](int value) {
        progress.setMaximum(bar->maximum());
        progress.setPosition(value);
    });
    const TFormProgramCards::Outcome outcome = (page.*flow)();
    const QString status = page.infoLabel()->text();
    if (!status.isEmpty()) {
        if (printStatus)
            c.line(status);
        c.json[QStringLiteral("result")] = status;
    }
    switch (outcome) {
        case TFormProgramCards::Outcome::Complete:
            return kOk;
        case TFormProgramCards::Outcome::Declined:
            c.prompter.error(declined);
            return kFailed;
        case TFormProgramCards::Outcome::NoStation:
            return kNoStation;
        case TFormProgramCards::Outcome::Failed:
            break;
    }
    return kFailed;
}

const QString kNeedsYes = QStringLiteral("confirm on a terminal or give --yes.");

}  // namespace

int cmdWhitelistRead(Context& c) {
    const bool toFile = c.isSet(QStringLiteral("output"));
    const QString output = c.value(QStringLiteral("output"));
    if (toFile)
        checkOutput(output);
    TFormProgramCards& page = c.station().programCards();
    const int status = runFlow(c, page, &TFormProgramCards::WlRead, QString(), false);
    if (status != kOk)
        return status;
    // Cells the station holds but the grid would refuse are shown as they are; the CSV needs valid ones.
    QString problem;
    const auto list = page.entries(&problem);
    c.json[QStringLiteral("version")] = static_cast<qint64>(page.wlVersion());
    c.json[QStringLiteral("position")] = page.wlLast();
    if (list)
        c.json[QStringLiteral("whitelist")] = entriesJson(*list);
    if (!toFile) {
        c.line(gridText(page));
        return kOk;
    }
    if (!list) {
        c.prompter.error(QStringLiteral("The whitelist cannot be saved as CSV: %1").arg(problem));
        return kFailed;
    }
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly) || file.write(whitelist::toCsv(*list)) < 0 || !file.commit()) {
        c.prompter.error(QStringLiteral("The whitelist could not be saved as %1: %2")
                             .arg(QDir::toNativeSeparators(output), file.errorString()));
        return kFailed;
    }
    c.line(QStringLiteral("%1 cards saved as %2").arg(list->size()).arg(output));
    c.json[QStringLiteral("file")] = output;
    return kOk;
}

int cmdWhitelistClear(Context& c) {
    TFormProgramCards& page = c.station().programCards();
    return runFlow(c, page, &TFormProgramCards::WlClear,
                   QStringLiteral("The whitelist was not cleared: ") + kNeedsYes);
}

int cmdWhitelistProgram(Context& c) {
    // The file is read and checked whole before the station is touched.
    const QString path = c.arg(0);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UsageError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    QString error;
    const auto list = whitelist::fromCsv(file.readAll(), &error);
    if (!list)
        throw UsageError(QStringLiteral("%1, %2").arg(path, error));
    TFormProgramCards& page = c.station().programCards();
    // As on the page: Read, Import CSV, Program. The read brings the station's list version, which Program
    // writes back, and its position, from which the rows are written.
    if (const int read = runFlow(c, page, &TFormProgramCards::WlRead, QString(), false); read != kOk)
        return read;
    page.setEntries(*list);
    const int status = runFlow(c, page, &TFormProgramCards::WlProgram,
                               QStringLiteral("The whitelist was not programmed: ") + kNeedsYes);
    c.json[QStringLiteral("cards")] = static_cast<int>(list->size());
    return status;
}

}  // namespace sd::cli
