// The ProgramCards page's model: the program-card settings (kept in the page store, travelling through
// configuration files and default.dat) and the ChargePoint's whitelist as rows of cell texts that the
// engineer edits, sorts, imports or exports as CSV, and reads, programs or clears on the station.
// No widgets here: the page shows these values and the command line runs the same flows.
#pragma once

#include "platform/IniDocument.h"
#include "station/Flow.h"
#include "station/UnsavedEdits.h"
#include "station/WhitelistRecords.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace sd {

struct StationContext;

class ProgramCardsModel : public QObject {
    Q_OBJECT
  public:
    static constexpr int kCards = 5;
    // A card's station slot is 32 bytes: its length, the characters and a closing 0x00.
    static constexpr int kCardSlotCharacters = 30;

    explicit ProgramCardsModel(StationContext& ctx, QObject* parent = nullptr);

    IniDocument& memData() { return memData_; }
    const IniDocument& memData() const { return memData_; }

    // ---- program-card settings: the values being edited
    bool usage() const { return usage_; }
    bool backOffice() const { return backOffice_; }
    // Card n (1 to kCards).
    QString card(int n) const;
    void setUsage(bool yes);
    // "Report to BackOffice:" chosen; backofficeChosen follows when the choice changes.
    void setBackOffice(bool yes);
    void setCard(int n, const QString& text);
    // The cards of section ProgramCards of a file that do not fit their station slot, in card order.
    static Problems cardProblems(const IniDocument& file);

    // Takes the values from a configuration file (the older layout keeps its two yes/no values in section
    // "Kelvra" and no cards). A card longer than its station slot refuses the whole section: nothing
    // changes, and the reason goes to *error, or into an error box when error is null.
    bool ConFileToProgCards(const IniDocument& file, bool old_tool, QString* error = nullptr);
    // Writes section ProgramCards as Save Configuration writes it from the values.
    void ProgCardsToConFile(IniDocument& file) const;
    // The Default handler: the ProgramCards section of default.dat becomes the page store and the values.
    void Default();

    // ---- whitelist rows: the grid's rows as data, six cells each (the entry's number first), 1-based
    int entryCount() const { return static_cast<int>(rows_.size()); }
    QStringList rowCells(int row) const;
    const std::vector<QStringList>& rows() const { return rows_; }
    // Stores an edited cell as the station will hold it ("16" is 16.0 A, an empty current no limitation); a
    // text the column refuses is kept as given and named by problems(). The number column is not edited.
    void setCell(int row, int column, const QString& text);
    // Why the cell cannot be written to the station; empty when it can.
    QString cellProblem(int row, int column) const;
    // The cells the station cannot store, keyed by cellKey ("row 2, Card Id").
    Problems problems() const;
    static QString cellKey(int row, int column);
    // The rows as entries; nothing when a cell is invalid (the first one named in *problem).
    std::optional<std::vector<whitelist::Entry>> entries(QString* problem = nullptr) const;
    // Replaces the rows, numbered in their order; the sort history starts again.
    void setEntries(const std::vector<whitelist::Entry>& list);
    // Add appends a new row numbered after the highest; the card id is for the user to give.
    void WlAdd();
    // Removes row `row`; false when there is no such row.
    bool WlDelete(int row);
    // A sort the user asked for: by that column, remembered in the sort history.
    void sortByColumn(int column);
    quint32 wlVersion() const { return fpcWlVersion; }
    int wlLast() const { return fpcWlLast; }
    // The columns last sorted by, the most recent last.
    const std::array<int, 5>& wlSort() const { return fpcWlSort; }

    // The rows differ from those last read, programmed, imported or exported (their order aside).
    bool whitelistEdited() const;

    // Import replaces the rows by the CSV's; on a bad value it says where and changes nothing.
    bool importCsv(const QString& path);
    bool exportCsv(const QString& path);

    // ---- whitelist transfers (declined: the user said No, nothing was written; no station: the version
    // query got no answer). Each reports its status texts and bar to the observer.
    Outcome WlRead(FlowObserver& observer);
    Outcome WlClear(FlowObserver& observer);
    Outcome WlProgram(FlowObserver& observer);
    // Asked between the chunks of Program's entries. Once it says yes, the entry being written is finished,
    // the header written for the entries written and the station restarted: the station holds a shorter but
    // consistent list, which Program reports as complete with the status "The whitelist holds N of M cards."
    void setStopRequest(std::function<bool()> asked) { stopAsked_ = std::move(asked); }
    // The cards the last complete Program left in the station, and whether it stopped short of the rows.
    int programmedCards() const { return programmedCards_; }
    bool programStoppedShort() const { return programmedCards_ < programmedRows_; }

  Q_SIGNALS:
    // The program-card values changed as a whole (file, default).
    void valuesChanged();
    // "Report to BackOffice:" has become Yes or No; the Configuration Keys page follows with "Use Backend:".
    void backofficeChosen(bool yes);
    // Default started a file operation of the page's own: a whitelist status shown earlier is stale.
    void statusCleared();
    // The rows were replaced (read, import, add).
    void rowsChanged();
    // The same rows in another order (a sort).
    void rowsReordered();
    void rowRemoved(int row);
    void cellChanged(int row, int column);

  private:
    void applyChoices(bool usage, bool backOffice);
    void valuesFromStore();
    // The context's write guard before the first write of Clear or Program (the whitelist in the snapshot).
    // `programmed`: the list a Program writes, in the grid's order; none for a Clear.
    Outcome guardWrite(unsigned sw, const std::vector<whitelist::Entry>* programmed);
    // After a Program that failed once the station's list was erased: how many cards the station now holds
    // and the snapshot that gives the old list back.
    QString whatRemains(unsigned sw);
    // The Clear steps that write the header and erase the area; Program runs them as its first step.
    Outcome clearStation(unsigned sw, bool fromButton, FlowObserver& observer);
    // Sorts the rows without touching the history.
    void sortRows(int column);
    std::vector<EditedItem> rowItems() const;
    void keepRows();

    StationContext& ctx_;
    IniDocument memData_;
    bool usage_ = false;
    bool backOffice_ = false;
    std::array<QString, kCards> cards_;

    std::vector<QStringList> rows_;
    quint32 fpcWlVersion = 0;
    int fpcWlLast = 0;
    std::function<bool()> stopAsked_;
    int programmedCards_ = 0;
    int programmedRows_ = 0;
    std::array<int, 5> fpcWlSort{};
    EditBaseline rowsKept_;
};

}  // namespace sd
