// The ProgramCards page, a view of its model: the program-card settings on a panel that stays hidden, and
// the ChargePoint's whitelist in a grid that the engineer edits, sorts, imports or exports as CSV, and reads,
// programs or clears on the station with the page's buttons.
#pragma once

#include "pages/Page.h"
#include "station/ProgramCardsModel.h"

#include <QTableWidget>

#include <array>

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace sd {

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
    TFormProgramCards(StationContext& ctx, ProgramCardsModel& model, QWidget* parent = nullptr);

    ProgramCardsModel& model() { return model_; }
    // The program-card controls from the model's values.
    void MemDataToUI();

    // ---- whitelist: the buttons, each with the page's bar and info label.
    using Outcome = sd::Outcome;
    Outcome WlRead();
    Outcome WlClear();
    Outcome WlProgram();
    // A click on a header cell: sorts by that column and remembers it.
    void sortByColumn(int column);
    // Add puts a new row before the empty one and opens its card id; Delete removes the selected row.
    void WlAdd();
    bool WlDelete();

    WhitelistGrid* grid() const { return Prc_Wl_JvStringGrid; }

    // Besides the buttons, the grid takes no edits while a transfer runs.
    void StartAction() override;
    void StopAction() override;
    QLabel* infoLabel() const override { return Prc_WLInfo_Label; }
    QList<QProgressBar*> progressBars() const override { return {Prc_Wl_ProgressBar}; }

  private:
    // The grid from the model's rows: each entry's cells, marked where the model names a problem, and the
    // empty row.
    void fillRows();
    // After a sort the entry that was selected is selected again.
    void reorderRows();
    void showCell(int row, int column);
    void markCell(QTableWidgetItem* item, const QString& why);
    void onCellChanged(QTableWidgetItem* item);

    ProgramCardsModel& model_;
    bool filling_ = false;

    QFrame* prc_panel_cards;
    QRadioButton* Prc_Usage_Yes_RadioButton;
    QRadioButton* Prc_Usage_No_RadioButton;
    QRadioButton* Prc_BackOffice_Yes_RadioButton;
    QRadioButton* Prc_BackOffice_No_RadioButton;
    std::array<QLineEdit*, ProgramCardsModel::kCards> Prc_Card_Edits{};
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
