// The ProgramCards page: the program-card settings (kept in the page store, travelling through configuration
// files and default.dat, on a panel that stays hidden) and the ChargePoint's whitelist, read into a grid that
// the engineer edits, sorts, imports or exports as CSV, and programs or clears on the station.
#pragma once

#include "pages/Page.h"
#include "station/WhitelistRecords.h"

#include <QTableWidget>

#include <array>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace sd {

class IniDocument;

// The whitelist grid: a hidden column with the entry's number, five editable columns, and always one empty
// row at the end. Its columns share its width.
class WhitelistGrid : public QTableWidget {
    Q_OBJECT
  public:
    explicit WhitelistGrid(QWidget* parent = nullptr);
};

class TFormProgramCards : public TFormPage {
    Q_OBJECT
  public:
    explicit TFormProgramCards(StationContext& ctx, QWidget* parent = nullptr);

    // ---- program-card settings
    void MemDataToUI();
    // Fills the controls from a configuration file (the older layout keeps its two yes/no values in section
    // "Kelvra" and no cards). A card longer than its station slot holds (30 characters) refuses the whole
    // section: nothing changes, and the reason goes to *error, or into an error box when error is null.
    bool ConFileToProgCards(const IniDocument& file, bool old_tool, QString* error = nullptr);
    // Writes section ProgramCards as Save Configuration writes it from the controls.
    void ProgCardsToConFile(IniDocument& file) const;
    // The Default handler: the ProgramCards section of default.dat becomes the page store.
    void Default();

    // ---- whitelist: the buttons, and how each ended (declined: the user said No, nothing was written; no
    // station: the version query got no answer).
    using Outcome = sd::Outcome;
    Outcome WlRead();
    Outcome WlClear();
    Outcome WlProgram();
    // A click on a header cell: sorts by that column and remembers it.
    void sortByColumn(int column);
    // Add puts a new row before the empty one and opens its card id; Delete removes the selected row.
    void WlAdd();
    bool WlDelete();
    // Import replaces the rows by the CSV's; on a bad value it says where and changes nothing.
    bool importCsv(const QString& path);
    bool exportCsv(const QString& path);

    // What the grid holds: the number of entries, and a row's six cells (1-based).
    int entryCount() const;
    QStringList rowCells(int row) const;
    // The rows as entries; nothing when a cell is invalid (the first one named in *problem).
    std::optional<std::vector<whitelist::Entry>> entries(QString* problem = nullptr) const;
    // Replaces the rows, numbered in their order; the sort history starts again.
    void setEntries(const std::vector<whitelist::Entry>& list);
    WhitelistGrid* grid() const { return Prc_Wl_JvStringGrid; }
    quint32 wlVersion() const { return fpcWlVersion; }
    int wlLast() const { return fpcWlLast; }
    const std::array<int, 5>& wlSort() const { return fpcWlSort; }

    // Besides the buttons, the grid takes no edits while a transfer runs.
    void StartAction() override;
    void StopAction() override;
    QLabel* infoLabel() const override { return Prc_WLInfo_Label; }
    QList<QProgressBar*> progressBars() const override { return {Prc_Wl_ProgressBar}; }

  Q_SIGNALS:
    // "Report to BackOffice:" has become Yes or No; the Configuration Keys page follows with "Use Backend:".
    void backofficeChosen(bool yes);

  private:
    void selectUsage(bool yes);
    void selectBackOffice(bool yes);
    void hideInfoLabels();
    void showStatus(const QString& text);
    QString statusText() const;
    // The Clear steps that write the header and erase the area; Program runs them as its first step.
    bool clearStation(unsigned sw, bool fromButton);
    // Sorts the rows without touching the history, keeping the selected entry selected.
    void sortGrid(int column);
    void fillRows(const std::vector<QStringList>& rows);
    std::vector<QStringList> allRows() const;
    void appendRow(const QStringList& cells);
    void onCellChanged(QTableWidgetItem* item);
    void markCell(QTableWidgetItem* item);
    // The invalid cells as "row N, Title: reason" lines; empty when all are valid.
    QStringList problems() const;
    void stepBar();

    quint32 fpcWlVersion = 0;
    int fpcWlLast = 0;
    // The columns last clicked, the most recent last.
    std::array<int, 5> fpcWlSort{};
    int heigthWhitelist = 0;
    bool filling_ = false;

    QFrame* prc_panel_cards;
    QRadioButton* Prc_Usage_Yes_RadioButton;
    QRadioButton* Prc_Usage_No_RadioButton;
    QRadioButton* Prc_BackOffice_Yes_RadioButton;
    QRadioButton* Prc_BackOffice_No_RadioButton;
    std::array<QLineEdit*, 5> Prc_Card_Edits{};
    QFrame* prc_bevel;
    QFrame* prc_panel_whitelist;
    WhitelistGrid* Prc_Wl_JvStringGrid;
    QPushButton* Prc_WlRead_Button;
    QPushButton* Prc_WlProgram_Button;
    QPushButton* Prc_WlClear_Button;
    QPushButton* Prc_WlAdd_Button;
    QPushButton* Prc_WlDelete_Button;
    QPushButton* Prc_WlImport_Button;
    QPushButton* Prc_WlExport_Button;
    QLabel* Prc_WLInfo_Label;
    QProgressBar* Prc_Wl_ProgressBar;
};

}  // namespace sd
