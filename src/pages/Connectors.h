// The Connectors page: which ChargeBox sits at each of the 20 connector positions, the list buttons that add,
// remove and reorder positions, and Program, which writes the connector list into the ChargePoint and gives
// every known box the bus address of its position. The station's connector data reaches the page only through
// the whole-station read (Readconnector and the conversions). The grid only displays.
#pragma once

#include "link/CSData.h"
#include "pages/Page.h"
#include "station/ConnectorRecords.h"
#include "station/Operations.h"

#include <QTableView>

#include <array>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QFrame;

namespace sd {

class TFormConnectors;

// The connector grid: a header row and the 20 positions, drawn by the current style. Its column widths and
// row heights fill it when it is larger than they need; the mouse wheel and the arrow keys move the
// highlighted row, a click does not.
class ConnectorGrid : public QTableView {
    Q_OBJECT
  public:
    static constexpr int kColumns = 9;
    explicit ConnectorGrid(TFormConnectors& page, QWidget* parent = nullptr);
    // Column widths and row heights for the grid's present size.
    void fit();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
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
    explicit TFormConnectors(StationContext& ctx, QWidget* parent = nullptr);
    ~TFormConnectors() override;

    // What the page takes from the Configuration keys page: its "Connector List:" choice and the station-wide
    // light intensity and auto-start. Until that page offers them, the list is editable and the station-wide
    // values are those the ChargePoint holds (entry 0, as read).
    struct KeysView {
        std::function<bool()> connectorListEditable;
        std::function<connectors::StationWide()> stationWide;
    };
    void setKeysView(KeysView view);

    // Station side
    bool Readconnector(QStringList& connectorData, unsigned swVersion, int connID);
    bool Programconnector(const QStringList& connectorData, unsigned swVersion, int connID);
    bool VerifyStation(const QStringList& connectorData, int send_request, unsigned swVersion);
    void Progressbarconnector(bool readwrite, bool readsettings, unsigned swVersion);
    // Readconnector for every entry, 0 to 20, with the pause between them; `step` runs after each entry. On
    // failure *errorText names the entry.
    bool ReadAll(QStringList& connectorData, unsigned swVersion, QString* errorText,
                 const std::function<void()>& step = {});
    // The page's part in Read ChargeStation.
    PageRead reader();
    // Whether this firmware keeps connector data the page can transfer.
    static bool hasConnectorData(unsigned swVersion);

    // Conversions (records, store and list)
    void MemDataFromStation(const QStringList& StationData, unsigned Version);
    void MemDataToStation(QStringList& StationData, unsigned swVersion);
    void MemDataToUI();
    bool MemDataFromUI(bool loadfile);
    // False (and the reason in *error) when the file's connector sections do not fit the station.
    bool ConFileToConnectors(const IniDocument& ConTable, bool old_tool, QString* error);
    // Reads the box's configuration and compares the group's ranges with what was programmed.
    bool VerifyConConfig(int ConIndex, const QString& connectorData, int send_request, unsigned swVersion);

    // The Program button; true when the list was written, verified and the station restarted.
    bool Program();
    Outcome Program(FlowObserver& observer);
    // The six list buttons. Each returns whether the list changed.
    bool Add();
    bool Remove();
    bool MoveUp();
    bool MoveDown();
    bool ToTop();
    bool ToBottom();
    void change_static_buttons(bool status);

    int ConListCount() const { return fconList.Count(); }
    const TConList& conList() const { return fconList; }
    TConItem& entry(int index) { return fconList.GetItems(index); }
    int RowPosition() const { return Row_position; }
    // Moves the highlighted row (1..20); the grid follows.
    void setRowPosition(int row);
    bool connectorRead() const { return read_; }
    // What the grid shows for position `row` (1..20) in `column`, and the colour painted under the row
    // (invalid: the grid's normal colours).
    QString cellText(int row, int column) const;
    bool cableLockShown(int row) const;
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
    bool connectorListEditable() const;
    connectors::StationWide stationWide() const;
    void hideInfoLabels();
    bool exchange(int from, int to);
    bool entryDiffersFromStore(int n) const;

    TConList fconList;
    int Row_position = 1;
    KeysView keys_;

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
