/*
 * Holds a station's program-card settings and its whitelist, and moves them between configuration
 * files, the default file, CSV files and the station's EEPROM. The card settings sit in usage_,
 * backOffice_ and cards_, and the page store memData_ can reload them. The whitelist is rows_, one
 * QStringList of cell texts per entry. rowsKept_ holds a baseline of those rows, taken after a
 * read, program, import or export, and whitelistEdited compares the current rows against it.
 * WlRead records the station's header version and last position in fpcWlVersion and fpcWlLast, and
 * a later WlProgram lays out its entries from them. WlClear and WlProgram both pass guardWrite
 * before writing and then run clearStation, which writes an empty header and erases the list area;
 * WlProgram then writes the entries and the header and restarts the station.
 */
#include "station/ProgramCardsModel.h"

#include "link/Communicatie.h"
#include "link/Runtime.h"
#include "link/VersionTable.h"
#include "platform/Prompter.h"
#include "platform/SafeFile.h"
#include "station/Changes.h"
#include "station/ConfigurationFile.h"
#include "station/WriteGate.h"
#include "station/StationContext.h"
#include "station/StationImage.h"

#include <QDir>

#include <algorithm>

namespace sd {

using namespace whitelist;

namespace {

const QString kSection = QStringLiteral("ProgramCards");
const QString kUsage = QStringLiteral("Usage");
const QString kBackOffice = QStringLiteral("BackOffice");
// Save writes the key with this spelling; keys are compared without regard to case.
const QString kBackOfficeFileKey = QStringLiteral("Backoffice");
// The older file layout's section and keys. ConFileToProgCards only reads them, for old_tool
// files, and nothing here writes them.
const QString kOldSection = QStringLiteral("Kelvra");
const QString kOldUsage = QStringLiteral("ProgramCard");
const QString kOldBackOffice = QStringLiteral("ProgramCardBackOffice");

// Keys are 1-based to match card(n), so cardKey(3) gives "Card3".
QString cardKey(int n) {
    return QStringLiteral("Card%1").arg(n);
}

const QString kDefaultMissing =
    QStringLiteral("TheDefault file does not exist.\r\n\r\nDefault not available.");
const QString kDefaultNotLegal =
    QStringLiteral("The default file does not contain a legal configuration.\r\n\r\nDefault not available.");
const QString kCardTooLong = QStringLiteral(
    "%1 \"%2\" of section ProgramCards has %3 characters; a program card holds at most %4.\r\n\r\nThe "
    "program cards were not loaded.");

const QString kClearing = QStringLiteral("Clearing...");
const QString kClearingComplete = QStringLiteral("Clearing complete.");
const QString kClearingFailed = QStringLiteral("Clearing failed.");
const QString kClearQuestion = QStringLiteral("The Whitelist will be cleared.\r\n\r\n") +
                               QStringLiteral("Every programcard will be removed.\r\n") +
                               QStringLiteral("\r\n\r\nDo you want to continue?");
const QString kProgramQuestion = QStringLiteral("All current programcards will be removed,\r\n") +
                                 QStringLiteral("and replaced with new cards from the table.\r\n") +
                                 QStringLiteral("\r\n\r\nDo you want to continue?");
// Program stopped at an entry when asked to: the station holds the entries written, under their header.
const QString kProgramStoppedShort = QStringLiteral("The whitelist holds %1 of %2 cards.");
// The %1 here is whatRemains' text: what the station now holds, then the snapshot line.
const QString kProgramBroken = QStringLiteral(
    "Programming the whitelist failed after the station's list was erased: the old list is gone and the "
    "new one is not written whole.\r\n\r\n%1");
const QString kNowHolds = QStringLiteral("The station now holds %1.");
const QString kNowUnknown = QStringLiteral("What the station now holds could not be read.");
// The snapshot id fills both %1 places.
const QString kSnapshotGivesBack = QStringLiteral(
    "Snapshot %1 holds the old list: revert to it (stationdesk-cli revert %1 --pages whitelist, or "
    "the Station page's Snapshots).");
const QString kNoSnapshot = QStringLiteral("No snapshot of the old list was kept.");
// The %1 here is WlProgram's list of refused cells, one "row r: why" per line.
const QString kInvalidCells = QStringLiteral(
    "The whitelist holds values the station cannot store:\r\n%1\r\n\r\nMend the marked cells and program "
    "again.");

// Read's bar before the link adds its chunks.
constexpr int kReadStepsBelow256 = 13;
// Read's starting maximum when the firmware version is at least kReadStepsFromVersion; below it
// kReadStepsBelow256 is used.
constexpr int kReadSteps = 28;
constexpr unsigned kReadStepsFromVersion = 256;
// After a successful read, the bar takes one step per ten entries the area can hold. For example,
// an area of 100 entries gives steps at k = 10, 20, … 100, which is ten steps.
constexpr int kEntriesPerReadStep = 10;
// The bar's maximum while Clear or Program waits for the user's answer.
constexpr int kQuestionSteps = 2;
// Program's bar is restarted to kProgramSteps after the question. When the entries start, it jumps
// to kProgramPosition.
constexpr int kProgramSteps = 26;
constexpr int kProgramPosition = 22;
// The pause before each connector reset and before the final full reset of a Clear.
constexpr int kClearPauseMs = 100;

// The steps the erase of the whitelist area makes on the bar, by firmware range.
struct EraseSteps {
    // rowForVersion picks a row of this table by the firmware version. The fromVersion values rise
    // from 0 through the table.
    unsigned fromVersion;
    int steps;
};
constexpr EraseSteps kEraseSteps[] = {{0, 485}, {80, 20}, {256, 283}, {289, 20}};

// A new row: no expiry to speak of, no pause, no limitation; the card id is for the user to give.
QStringList newRow() {
    // Five cells, the card column onward. WlAdd puts the entry number in front of them to make a
    // full row.
    return {QString(), expiryText(invalidDateExpiry()), QString(), QStringLiteral("0"), kNoLimitationText};
}

// Used at each phase of a flow, so the bar starts over from 0 under the new maximum.
void restartBar(FlowObserver& observer, int maximum) {
    observer.setMaximum(maximum);
    observer.setPosition(0);
}

// The first card problem of a file section, as the message that names it.
QString cardsTooLong(const IniDocument& file) {
    // Only the first problem becomes the message. An empty result means every card fits, and
    // callers test for that with isEmpty.
    const Problems problems = ProgramCardsModel::cardProblems(file);
    if (problems.empty())
        return {};
    const Problem& p = problems.front();
    // The first arg fills %1 and %2 with the key and text; then come the length and the limit. For
    // example, a 31-character Card2 gives "Card2 "…" … has 31 characters; a program card holds at
    // most 30."
    return kCardTooLong.arg(p.key, p.value).arg(p.value.size()).arg(ProgramCardsModel::kCardSlotCharacters);
}

}  // namespace

// Takes the empty rows as the baseline, so whitelistEdited stays false until rows are added,
// changed or read.
ProgramCardsModel::ProgramCardsModel(StationContext& ctx, QObject* parent) : QObject(parent), ctx_(ctx) {
    keepRows();
}

// ---------------------------------------------------------------- program-card settings

QString ProgramCardsModel::card(int n) const {
    // Cards are 1-based. An n outside 1 to kCards gives an empty text, so ProgCardsToConFile
    // writes nothing longer than stored.
    return n >= 1 && n <= kCards ? cards_[static_cast<std::size_t>(n - 1)] : QString();
}

void ProgramCardsModel::setUsage(bool yes) {
    // Unlike setBackOffice, no signal follows.
    usage_ = yes;
}

void ProgramCardsModel::setBackOffice(bool yes) {
    // Only a change is a choice: the same value again must not set "Use Backend:" over the user's edit.
    if (yes == backOffice_)
        return;
    backOffice_ = yes;
    Q_EMIT backofficeChosen(yes);
}

void ProgramCardsModel::setCard(int n, const QString& text) {
    // An n outside 1 to kCards is ignored.
    if (n >= 1 && n <= kCards)
        cards_[static_cast<std::size_t>(n - 1)] = text;
}

// Checks a file's section, not the model's values. A missing card key reads as empty and always
// fits. The length is QString::size, in UTF-16 code units.
Problems ProgramCardsModel::cardProblems(const IniDocument& file) {
    Problems out;
    for (int n = 1; n <= kCards; ++n) {
        const QString card = file.ReadString(kSection, cardKey(n), QString());
        if (card.size() > kCardSlotCharacters)
            out.push_back({cardKey(n), card,
                           QStringLiteral("%1 characters; a program card holds at most %2")
                               .arg(card.size())
                               .arg(kCardSlotCharacters)});
    }
    return out;
}

// usage_ is set directly. backOffice goes through setBackOffice, so backofficeChosen fires only
// when that value really changes.
void ProgramCardsModel::applyChoices(bool usage, bool backOffice) {
    usage_ = usage;
    setBackOffice(backOffice);
}

void ProgramCardsModel::valuesFromStore() {
    // Keys missing from the store read as No and as empty cards.
    applyChoices(memData_.ReadBool(kSection, kUsage, false), memData_.ReadBool(kSection, kBackOffice, false));
    for (int n = 1; n <= kCards; ++n)
        setCard(n, memData_.ReadString(kSection, cardKey(n), {}));
    Q_EMIT valuesChanged();
}

bool ProgramCardsModel::ConFileToProgCards(const IniDocument& file, bool old_tool, QString* error) {
    // An old-layout file carries no cards, so the current cards stay and no length check is
    // needed.
    if (old_tool) {
        applyChoices(file.ReadBool(kOldSection, kOldUsage, false),
                     file.ReadBool(kOldSection, kOldBackOffice, false));
        Q_EMIT valuesChanged();
        return true;
    }
    // Refused whole rather than cut: a card cut short would open a station for another card.
    const QString tooLong = cardsTooLong(file);
    if (!tooLong.isEmpty()) {
        if (error)
            *error = tooLong;
        else
            ctx_.prompter.error(tooLong);
        return false;
    }
    // Reached only when every card fits. All five cards are then overwritten, and a missing key
    // empties its card.
    applyChoices(file.ReadBool(kSection, kUsage, false), file.ReadBool(kSection, kBackOffice, false));
    for (int n = 1; n <= kCards; ++n)
        setCard(n, file.ReadString(kSection, cardKey(n), {}));
    Q_EMIT valuesChanged();
    return true;
}

// All five card keys are written, empty ones too, so the section always describes every card.
void ProgramCardsModel::ProgCardsToConFile(IniDocument& file) const {
    file.WriteBool(kSection, kUsage, usage_);
    file.WriteBool(kSection, kBackOfficeFileKey, backOffice_);
    for (int n = 1; n <= kCards; ++n)
        file.WriteString(kSection, cardKey(n), card(n));
}

// Every path ends in valuesFromStore. When the default file is missing, not legal or holds a card
// too long, the store is unchanged, and the values shown go back to the store's.
void ProgramCardsModel::Default() {
    ctx_.main.hideInfoLabel();
    Q_EMIT statusCleared();
    IniDocument file;
    switch (config::openDefaultFile(&file)) {
        case config::DefaultFile::Missing:
            ctx_.prompter.error(kDefaultMissing);
            break;
        case config::DefaultFile::NotLegal:
            ctx_.prompter.error(kDefaultNotLegal);
            break;
        case config::DefaultFile::Accepted: {
            const QString tooLong = cardsTooLong(file);
            if (!tooLong.isEmpty()) {
                ctx_.prompter.error(tooLong);
                break;
            }
            // The store is emptied first, so keys absent from the default file do not survive.
            // Each key is copied as text; ReadBool later reads Usage and BackOffice back from it.
            memData_.Clear();
            for (const QString& key : file.ReadSection(kSection))
                memData_.WriteString(kSection, key, file.ReadString(kSection, key, QString()));
            break;
        }
    }
    valuesFromStore();
}

// ---------------------------------------------------------------- whitelist rows

QStringList ProgramCardsModel::rowCells(int row) const {
    // A row outside the table gives kColumns empty cells, so checks on it see empty texts rather
    // than failing.
    if (row < 1 || row > entryCount())
        return QStringList(kColumns, QString());
    return rows_[static_cast<std::size_t>(row - 1)];
}

void ProgramCardsModel::setCell(int row, int column, const QString& text) {
    // Rows are 1-based. The number column and anything beyond the last column are refused without
    // a signal.
    if (row < 1 || row > entryCount() || column <= NumberColumn || column >= kColumns)
        return;
    // cellChanged is emitted for every accepted edit, even when the canonical text equals the old
    // one.
    rows_[static_cast<std::size_t>(row - 1)][column] = canonicalCell(column, text);
    Q_EMIT cellChanged(row, column);
}

QString ProgramCardsModel::cellProblem(int row, int column) const {
    // value() gives an empty text for a column the row does not have.
    return checkCell(column, rowCells(row).value(column));
}

QString ProgramCardsModel::cellKey(int row, int column) {
    // For example, row 2 and the card column give "row 2, " followed by that column's title.
    return QStringLiteral("row %1, %2").arg(row).arg(columnTitle(column));
}

Problems ProgramCardsModel::problems() const {
    Problems out;
    for (int r = 1; r <= entryCount(); ++r) {
        // Only the editable columns, from the card id to the current, are checked; the number
        // column never is.
        for (int c = CardColumn; c <= CurrentColumn; ++c) {
            const QString why = cellProblem(r, c);
            if (!why.isEmpty())
                out.push_back({cellKey(r, c), rowCells(r).value(c), why});
        }
    }
    return out;
}

// Stops at the first row entryOf refuses. entryOf sets column to the refused cell, so the message
// names it exactly; the rows checked before it are dropped.
std::optional<std::vector<Entry>> ProgramCardsModel::entries(QString* problem) const {
    std::vector<Entry> out;
    for (int r = 1; r <= entryCount(); ++r) {
        int column = 0;
        QString why;
        // The cells from the card column on, without the entry number.
        const auto e = entryOf(rowCells(r).mid(CardColumn), &column, &why);
        if (!e) {
            if (problem)
                *problem = QStringLiteral("%1: %2").arg(cellKey(r, column), why);
            return std::nullopt;
        }
        out.push_back(*e);
    }
    return out;
}

// Numbers restart at 1 in list order. The sort history is zeroed, and the new rows become the
// baseline, so after a read or an import whitelistEdited is false.
void ProgramCardsModel::setEntries(const std::vector<Entry>& list) {
    rows_.clear();
    int number = 0;
    for (const Entry& e : list)
        rows_.push_back(QStringList{QString::number(++number)} + cellsOf(e));
    fpcWlSort.fill(0);
    keepRows();
    Q_EMIT rowsChanged();
}

std::vector<EditedItem> ProgramCardsModel::rowItems() const {
    // A sort or a renumbering loses nothing: the entries are compared as a set, without their numbers.
    QStringList entries;
    // Each row minus its number becomes one tab-joined text. For example, rows "1, A…" and "2, B…"
    // match "1, B…" and "2, A…" once sorted.
    for (const QStringList& row : rows_)
        entries << row.mid(NumberColumn + 1).join(QLatin1Char('\t'));
    entries.sort();
    std::vector<EditedItem> items;
    for (const QString& entry : entries)
        items.push_back({entry, false});
    return items;
}

void ProgramCardsModel::keepRows() {
    // The baseline that whitelistEdited compares rowItems against.
    rowsKept_.keep(rowItems());
}

bool ProgramCardsModel::whitelistEdited() const {
    return rowsKept_.edited(rowItems());
}

void ProgramCardsModel::WlAdd() {
    // The new number is the highest present plus one, not the count. Deleting row 2 of rows 1, 2,
    // 3 and then adding gives number 4; an empty table gives 1.
    int number = 0;
    for (const QStringList& row : rows_)
        number = std::max(number, row.value(NumberColumn).toInt());
    rows_.push_back(QStringList{QString::number(number + 1)} + newRow());
    Q_EMIT rowsChanged();
}

bool ProgramCardsModel::WlDelete(int row) {
    if (row < 1 || row > entryCount())
        return false;
    // The remaining rows keep their numbers, and rowRemoved carries the 1-based row that went.
    rows_.erase(rows_.begin() + (row - 1));
    Q_EMIT rowRemoved(row);
    return true;
}

void ProgramCardsModel::sortRows(int column) {
    // Unlike sortByColumn, this leaves fpcWlSort alone. WlProgram uses it to sort by number and to
    // replay the history.
    whitelist::sortRows(rows_, column);
    Q_EMIT rowsReordered();
}

void ProgramCardsModel::sortByColumn(int column) {
    // The history keeps the last five columns. The oldest drops off the front and the newest goes
    // at the back, so {0,0,0,2,3} sorted by 4 becomes {0,0,2,3,4}.
    std::rotate(fpcWlSort.begin(), fpcWlSort.begin() + 1, fpcWlSort.end());
    fpcWlSort.back() = column;
    sortRows(column);
}

// ---------------------------------------------------------------- CSV

bool ProgramCardsModel::importCsv(const QString& path) {
    QString error;
    std::optional<std::vector<Entry>> list;
    // Input longer than kWhitelistCsvLimit, unreadable or not parsing leaves list empty with error
    // set, and the rows are untouched.
    if (const auto bytes = files::readInput(path, files::kWhitelistCsvLimit, &error))
        list = fromCsv(*bytes, &error);
    if (!list) {
        ctx_.prompter.error(
            QStringLiteral(
                "The whitelist cannot be imported from %1:\r\n%2\r\n\r\nThe table was not changed.")
                .arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    // The imported rows are renumbered and become the baseline.
    setEntries(*list);
    return true;
}

bool ProgramCardsModel::exportCsv(const QString& path) {
    QString problem;
    // The first invalid cell stops the export before any file is written.
    const auto list = entries(&problem);
    if (!list) {
        ctx_.prompter.error(
            QStringLiteral("The whitelist cannot be exported while a cell is not valid:\r\n%1").arg(problem));
        return false;
    }
    QString error;
    if (!files::writeOutput(path, toCsv(*list), &error)) {
        ctx_.prompter.error(QStringLiteral("The whitelist could not be saved as %1:\r\n%2")
                                .arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    // The file now holds these rows, so they become the baseline.
    keepRows();
    return true;
}

// ---------------------------------------------------------------- whitelist transfers

Outcome ProgramCardsModel::WlRead(FlowObserver& observer) {
    // Outcome stays Failed unless the station does not answer or both reads succeed.
    BusyScope busy(ctx_);
    observer.status(kReading);
    Outcome outcome = Outcome::Failed;
    // A version of 0 means no station answered.
    const unsigned sw = ctx_.com.GetFirmwareVersions(true);
    if (sw == 0) {
        outcome = Outcome::NoStation;
    } else {
        const Layout& l = layoutFor(sw);
        restartBar(observer, sw < kReadStepsFromVersion ? kReadStepsBelow256 : kReadSteps);
        ctx_.com.setComProgressBar(&observer);
        // The link is given the bar and the area's length. The header read follows, and the area
        // is read only once the header has come back non-empty.
        ctx_.com.ProgressEEPROMLength(sw, l.area, l.readBytes, true);
        observer.step();
        const QString header = ctx_.com.ReadEEPROM(kChargePointAddress, sw, l.header, kHeaderReadBytes);
        if (!header.isEmpty()) {
            observer.step();
            const QString area = ctx_.com.ReadEEPROM(kChargePointAddress, sw, l.area, l.readBytes);
            if (!area.isEmpty()) {
                // The position and version count only with the list they belong to.
                const Header h = decodeHeader(QByteArray::fromHex(header.toLatin1()));
                const AreaContents read = decodeArea(QByteArray::fromHex(area.toLatin1()), sw, h.position);
                // Kept only after a full read. WlProgram's programOrder and header version come
                // from these values.
                fpcWlVersion = h.version;
                fpcWlLast = read.last;
                setEntries(read.entries);
                // The area read's own steps come from the link; these fill the rest of the bar
                // after decoding.
                for (qint64 k = kEntriesPerReadStep; k <= l.readBytes / kEntryBytes; k += kEntriesPerReadStep)
                    observer.step();
                observer.status(kReadingComplete);
                outcome = Outcome::Complete;
            }
        }
    }
    // Covers NoStation and each failed read alike.
    if (outcome != Outcome::Complete)
        observer.status(kReadingFailed);
    return outcome;
}

Outcome ProgramCardsModel::guardWrite(unsigned sw, const std::vector<Entry>* programmed) {
    // Without a write guard, nothing is checked and the write goes ahead.
    if (!ctx_.writes)
        return Outcome::Complete;
    WriteIntent intent;
    intent.operation = programmed ? QStringLiteral("whitelist-program") : QStringLiteral("whitelist-clear");
    intent.pages = QStringList{QStringLiteral("whitelist")};
    intent.whitelist = true;
    // As clearStation and Program write it: the header emptied, the area erased, the entries, the header.
    const quint32 version = programmed ? fpcWlVersion : kClearedVersion;
    intent.after = [&](StationImage& image) {
        // The image is built the way the station's memory will look after the write, step by step,
        // so the guard can compare it with what is there now.
        const Layout& l = layoutFor(sw);
        image::overlay(image, l.header, encodeHeader({version, 0}));
        // eraseBytes + 1 bytes of 0xFF cover area through area + eraseBytes, the range
        // clearStation gives EraseEEPROM.
        image::overlay(image, l.area, QByteArray(int(l.eraseBytes + 1), '\xFF'));
        if (!programmed || programmed->empty())
            return;
        // The same order and position WlProgram writes with, since both come from programOrder
        // with fpcWlLast.
        const ProgramOrder order = programOrder(int(programmed->size()), fpcWlLast);
        QByteArray data;
        for (int row : order.rows)
            data += encodeEntry((*programmed)[std::size_t(row - 1)], sw);
        image::overlay(image, l.area, data);
        image::overlay(image, l.header, encodeHeader({version, order.position}));
    };
    QString error;
    const Outcome outcome = ctx_.writes->beforeWrite(ctx_, sw, intent, &error);
    // The guard's message is shown whenever it gives one, whatever the outcome.
    if (!error.isEmpty())
        ctx_.prompter.error(error);
    return outcome;
}

// The header is written first with position 0, then the area is erased, so a header never
// describes an area being erased. The station identity is checked before the first write. Clear's
// button path checks it again and restarts; Program passes fromButton false and does its own check
// and restart.
Outcome ProgramCardsModel::clearStation(unsigned sw, bool fromButton, FlowObserver& observer) {
    const Layout& l = layoutFor(sw);
    const QByteArray header = encodeHeader({fpcWlVersion, 0});
    QString changed;
    if (!sameStation(ctx_, &changed)) {
        ctx_.prompter.error(changed);
        return Outcome::Failed;
    }
    if (!ctx_.com.WriteEEPROM(kChargePointAddress, sw, l.header, kHeaderWriteBytes,
                              QString::fromLatin1(header.toHex().toUpper())))
        return Outcome::Failed;
    observer.step();
    if (!ctx_.com.EraseEEPROM(kChargePointAddress, sw, l.area, l.area + l.eraseBytes))
        return Outcome::Failed;
    if (fromButton && !sameStation(ctx_, &changed)) {
        ctx_.prompter.error(changed);
        return Outcome::Failed;
    }
    if (fromButton) {
        observer.step();
        // Each reset's reply is waited for before the pause and the next one.
        for (int n = 0; n < 2; ++n) {
            // Each reset waits for the previous reply, then pauses.
            ctx_.runtime.sleep(kClearPauseMs);
            ctx_.com.ResetConnectors(csstHard);
            ctx_.runtime.waitWhile([this] { return ctx_.com.WaitForReply(); });
        }
        ctx_.runtime.sleep(kClearPauseMs);
        ctx_.com.ResetAll(csstHard);
        // No reply to the full reset means the list was erased but the restart is unconfirmed: the
        // result is Unconfirmed, not Failed.
        const bool restarted = ctx_.com.ReplyReceived();
        observer.step();
        if (!restarted) {
            observer.status(kClearingUnconfirmed);
            ctx_.prompter.warning(kClearingUnconfirmed);
            return Outcome::Unconfirmed;
        }
    }
    observer.status(kClearingComplete);
    return Outcome::Complete;
}

Outcome ProgramCardsModel::WlClear(FlowObserver& observer) {
    BusyScope busy(ctx_);
    observer.status(kClearing);
    Outcome outcome = Outcome::Failed;
    const unsigned sw = ctx_.com.GetFirmwareVersions(true);
    if (sw == 0) {
        outcome = Outcome::NoStation;
    } else {
        // Only the question counts at first. After it, the link's header chunks and the erase
        // steps for this firmware range are added to the maximum.
        restartBar(observer, kQuestionSteps);
        if (!ctx_.prompter.confirm(kClearQuestion, Prompter::Default::No)) {
            outcome = Outcome::Declined;
        } else if (const Outcome guarded = guardWrite(sw, nullptr); guarded != Outcome::Complete) {
            outcome = guarded;
        } else {
            ctx_.com.setComProgressBar(&observer);
            ctx_.com.ProgressEEPROMLength(sw, layoutFor(sw).header, kHeaderWriteBytes, false);
            observer.setMaximum(observer.maximum() + rowForVersion(kEraseSteps, sw).steps);
            // Set before the clear, so the header written carries the cleared version, and it
            // stays set even if the clear fails.
            fpcWlVersion = kClearedVersion;
            outcome = clearStation(sw, true, observer);
            // The list shown is the station's, and the station's is now empty, restarted or not.
            if (written(outcome))
                setEntries({});
        }
    }
    if (!written(outcome))
        observer.status(kClearingFailed);
    return outcome;
}

QString ProgramCardsModel::whatRemains(unsigned sw) {
    // Read without the bar: it has counted the writes only.
    ProgressBar* const bar = ctx_.com.comProgressBar();
    ctx_.com.setComProgressBar(nullptr);
    const Layout& l = layoutFor(sw);
    const QString header = ctx_.com.ReadEEPROM(kChargePointAddress, sw, l.header, kHeaderReadBytes);
    const QString area =
        header.isEmpty() ? QString() : ctx_.com.ReadEEPROM(kChargePointAddress, sw, l.area, l.readBytes);
    ctx_.com.setComProgressBar(bar);
    QString text = kNowUnknown;
    if (!area.isEmpty()) {
        const Header h = decodeHeader(QByteArray::fromHex(header.toLatin1()));
        const int held =
            static_cast<int>(decodeArea(QByteArray::fromHex(area.toLatin1()), sw, h.position).entries.size());
        // For example, 1 gives "The station now holds 1 card." and 3 gives "… 3 cards.".
        text = kNowHolds.arg(held == 1 ? QStringLiteral("1 card") : QStringLiteral("%1 cards").arg(held));
    }
    std::optional<SnapshotInfo> snapshot;
    // Without a write guard there is no snapshot, and the text says so.
    if (ctx_.writes)
        snapshot = ctx_.writes->lastSnapshot();
    text += QStringLiteral("\r\n") + (snapshot ? kSnapshotGivesBack.arg(snapshot->id) : kNoSnapshot);
    return text;
}

Outcome ProgramCardsModel::WlProgram(FlowObserver& observer) {
    BusyScope busy(ctx_);
    // Zeroed so programStoppedShort is false unless this run reaches its end.
    programmedCards_ = 0;
    programmedRows_ = 0;
    restartBar(observer, kQuestionSteps);
    // Every cell is checked before the question: nothing is erased for a list that cannot be written.
    QStringList bad;
    // Builds the full list of refused cells, not just the first, so the user sees every one at
    // once.
    for (int r = 1; r <= entryCount(); ++r) {
        for (int c = CardColumn; c <= CurrentColumn; ++c) {
            if (const QString why = cellProblem(r, c); !why.isEmpty())
                bad << QStringLiteral("row %1: %2").arg(r).arg(why);
        }
    }
    if (!bad.isEmpty()) {
        ctx_.prompter.error(kInvalidCells.arg(bad.join(QStringLiteral("\r\n"))));
        observer.status(kProgrammingFailed);
        return Outcome::Failed;
    }
    // Declined leaves the status as it was.
    if (!ctx_.prompter.confirm(kProgramQuestion, Prompter::Default::No))
        return Outcome::Declined;
    restartBar(observer, kProgramSteps);
    // Written in entry-number order. The user's sort comes back from the history at the end.
    sortRows(NumberColumn);
    const std::vector<Entry> list = entries().value_or(std::vector<Entry>{});
    const int count = static_cast<int>(list.size());
    Outcome outcome = Outcome::Failed;
    const unsigned sw = ctx_.com.GetFirmwareVersions(true);
    if (sw == 0) {
        outcome = Outcome::NoStation;
    } else if (const QString tooMany = checkCount(count, sw); !tooMany.isEmpty()) {
        ctx_.prompter.error(tooMany);
    } else if (const Outcome guarded = guardWrite(sw, &list); guarded != Outcome::Complete) {
        outcome = guarded;
    } else {
        const Layout& l = layoutFor(sw);
        ctx_.com.setComProgressBar(&observer);
        // The link adds chunks to the bar for the entry bytes and for the header.
        ctx_.com.ProgressEEPROMLength(sw, l.area, qint64{count} * kEntryBytes, false);
        ctx_.com.ProgressEEPROMLength(sw, l.header, kHeaderWriteBytes, false);
        observer.status(kClearing);
        // The Clear step asks the version as the Clear button does.
        if (ctx_.com.GetFirmwareVersions(true) == 0) {
            outcome = Outcome::NoStation;
        } else if (clearStation(sw, false, observer) == Outcome::Complete) {
            // An empty list needs no entries and no new header: the cleared state is the result.
            if (count == 0) {
                observer.setPosition(observer.maximum());
                outcome = Outcome::Complete;
            } else {
                observer.setPosition(kProgramPosition);
                observer.status(kProgramming);
                observer.step();
                // programOrder gives the rows in write order and the header position, from the
                // count and the last read's fpcWlLast.
                const ProgramOrder order = programOrder(count, fpcWlLast);
                QByteArray data;
                for (int row : order.rows)
                    data += encodeEntry(list[static_cast<std::size_t>(row - 1)], sw);
                observer.step();
                // Asked to stop: the entry under way is finished and nothing after it is written.
                qint64 end = data.size();
                // WriteEEPROM calls this after each chunk with the bytes written so far and stops
                // at the returned end. stopAsked_ is only asked while end is still the full
                // length; once cut, end is fixed. A chunk ending partway into the third entry
                // rounds end up to that entry's last byte, so three whole entries are written.
                const auto endAfterChunk = [this, &end](qint64 written) {
                    if (stopAsked_ && end == qint64(programmedRows_) * kEntryBytes && stopAsked_())
                        end = (written + kEntryBytes - 1) / kEntryBytes * kEntryBytes;
                    return end;
                };
                // Set before the write, because endAfterChunk compares end with programmedRows_
                // times kEntryBytes. A stop already asked for during the clear sets end to 0: no
                // entries and no header are written, and the cleared list is reported as holding 0
                // of count.
                programmedRows_ = count;
                // Asked while clearing: the cleared list, under the cleared header, is what the station
                // holds.
                if (stopAsked_ && stopAsked_())
                    end = 0;
                // A failed write stops here: a header over a broken list would announce cards that are not
                // there.
                const bool entriesWritten =
                    end == 0 ||
                    ctx_.com.WriteEEPROM(kChargePointAddress, sw, l.area, data.size(),
                                         QString::fromLatin1(data.toHex().toUpper()), endAfterChunk);
                // The number of whole entries that went to the station.
                const int written = static_cast<int>(end / kEntryBytes);
                // A shorter list keeps the position where the whole list would have put it when that slot
                // was written, and otherwise ends on its last entry.
                const auto position =
                    static_cast<quint16>(std::min<int>(order.position, std::max(written - 1, 0)));
                // With no entries written, the cleared header already says position 0, so the
                // header write is skipped.
                if (entriesWritten &&
                    (written == 0 ||
                     ctx_.com.WriteEEPROM(
                         kChargePointAddress, sw, l.header, kHeaderWriteBytes,
                         QString::fromLatin1(encodeHeader({fpcWlVersion, position}).toHex().toUpper())))) {
                    observer.step();
                    QString changed;
                    // The station is restarted only when the same station still answers.
                    const bool same = sameStation(ctx_, &changed);
                    if (!same)
                        ctx_.prompter.error(changed);
                    const bool restarted = same && ctx_.com.RestartStation();
                    observer.step();
                    // Another station answering leaves the outcome Failed.
                    if (same && restarted) {
                        // Set only on a complete Program, so programStoppedShort compares the
                        // cards written with the rows. A list stopped short keeps the rows edited,
                        // and the user's sort history is replayed oldest first after the flow.
                        programmedCards_ = written;
                        observer.status(written < count ? kProgramStoppedShort.arg(written).arg(count)
                                                        : kProgrammingComplete);
                        outcome = Outcome::Complete;
                    } else if (same) {
                        observer.status(kProgrammingUnconfirmed);
                        ctx_.prompter.warning(kProgrammingUnconfirmed);
                        outcome = Outcome::Unconfirmed;
                    }
                }
            }
        }
        // What another station holds says nothing of this one's list.
        if (!written(outcome) && !(ctx_.writes && ctx_.writes->stationChanged()))
            ctx_.prompter.error(kProgramBroken.arg(whatRemains(sw)));
    }
    // An empty list is only cleared: "Clearing complete." is its last word.
    if (!written(outcome))
        observer.status(kProgrammingFailed);
    // The order the user had chosen comes back.
    for (int column : fpcWlSort)
        sortRows(column);
    // A list stopped short is not what the rows hold: they stay edited.
    if (written(outcome) && !programStoppedShort())
        keepRows();
    return outcome;
}

// ---------------------------------------------------------------- what a write would change

void addComparable(IniDocument& out, const ProgramCardsModel& model) {
    // Cells after the number: the card id, then what the station keeps with it.
    for (const QStringList& row : model.rows()) {
        // Rows with more than a number and a card id are used, keyed by the card id. A later row
        // with the same card id writes the same key.
        if (row.size() > 2)
            out.WriteString(QStringLiteral("Whitelist"), row.at(1), row.mid(2).join(QStringLiteral(", ")));
    }
}

}  // namespace sd
