// The Connectors page: a view of the ConnectorsModel. The grid shows which ChargeBox sits at each of the 20
// connector positions, the list buttons and Program run the model's operations, and the list buttons follow
// the keys' "Connector List:" choice as the model reports it. The grid only displays.
#pragma once

#include "pages/Page.h"
#include "station/ConnectorsModel.h"

#include <QTableView>

#include <array>

class QLabel;
class QProgressBar;
class QPushButton;
class QFrame;

namespace sd {

class TFormConnectors;

// The connector grid: a header row and the 20 positions, drawn by the current style. Its column widths and
// row heights fill it when it is larger than they need; the mouse wheel, the arrow keys and a click move the
// highlighted row, and a focus frame around it shows when the grid has the keyboard focus.
class ConnectorGrid : public QTableView {
    Q_OBJECT
  public:
    static constexpr int kColumns = ConnectorsModel::kColumns;
    explicit ConnectorGrid(TFormConnectors& page, QWidget* parent = nullptr);
    // Column widths and row heights for the grid's present size.
    void fit();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

  private:
    void measureColumns();

    TFormConnectors& page_;
    // Each column's width before the grid's room is shared out: the given one, or what its texts need.
    std::array<int, kColumns> columnNeeds_{};
};

class TFormConnectors : public TFormPage {
    Q_OBJECT
  public:
    TFormConnectors(StationContext& ctx, ConnectorsModel& model, QWidget* parent = nullptr);
    ~TFormConnectors() override;

    ConnectorsModel& model() { return model_; }
    const ConnectorsModel& model() const { return model_; }

    // The Program button; true when the list was written, verified and the station restarted.
    bool Program();
    void change_static_buttons(bool status);

    // The colour painted under position `row` (1..20); invalid: the grid's normal colours.
    QColor rowColor(int row) const;
    static QString headerText(int column);
    ConnectorGrid* grid() const { return Con_JvStringGrid; }
    // Repaints the grid from the list.
    void refreshGrid();

    void StartAction() override;
    void StopAction() override;
    QLabel* infoLabel() const override { return Con_Info_Label; }
    QList<QProgressBar*> progressBars() const override { return {Con_ProgressBar}; }

  private:
    // The grid's highlighted row follows the model's.
    void showRowPosition(int row);

    ConnectorsModel& model_;

    ConnectorGrid* Con_JvStringGrid;
    QPushButton* Con_Add_Button;
    QPushButton* Con_ToTop_Button;
    QPushButton* Con_MoveUp_Button;
    QPushButton* Con_MoveDown_Button;
    QPushButton* Con_ToBottom_Button;
    QPushButton* Con_Remove_Button;
    QPushButton* Con_Program_Button;
    QProgressBar* Con_ProgressBar;
    QLabel* Con_Info_Label;
    QFrame* Con_Panel;
};

}  // namespace sd
