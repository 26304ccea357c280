// The Connectors page's model: which ChargeBox sits at each of the 20 connector positions (fconList), the
// page data store, the highlighted position, the six list operations, what each grid cell shows and how a row
// is marked, and the flows: its part in Read ChargeStation, Program (write the list, give every known box the
// bus address of its position, verify, restart) and a configuration file's connector sections. No widgets
// here: the page's grid and buttons only show what this model holds.
#pragma once

#include "link/CSData.h"
#include "platform/IniDocument.h"
#include "station/ConnectorRecords.h"
#include "station/Flow.h"
#include "station/Operations.h"

#include <QObject>

#include <functional>
#include <map>

namespace sd {

struct StationContext;

class ConnectorsModel : public QObject {
    Q_OBJECT
  public:
    static constexpr int kColumns = 9;
    static constexpr int kCableLockColumn = 6;

    explicit ConnectorsModel(StationContext& ctx, QObject* parent = nullptr);
    ~ConnectorsModel() override;

    // What the model takes from the Configuration keys model (joinKeysAndConnectors sets it): its "Connector
    // List:" choice and the station-wide light intensity and auto-start. Until it is set the list is
    // editable and the station-wide values are those the ChargePoint holds (entry 0, as read).
    struct KeysView {
        std::function<bool()> connectorListEditable;
        std::function<connectors::StationWide()> stationWide;
    };
    void setKeysView(KeysView view);
    bool connectorListEditable() const;
    connectors::StationWide stationWide() const;
    // The keys' "Connector List:" choice changed: listEditableChanged follows.
    void connectorListChoiceChanged();

    IniDocument& memData() { return memData_; }
    const IniDocument& memData() const { return memData_; }
    bool connectorRead() const { return read_; }
    // Where the store came from, and so which station Program may write it to.
    const StoreSource& source() const { return source_; }
    void setSource(const StoreSource& source) { source_ = source; }

    // Station side
    bool Readconnector(QStringList& connectorData, unsigned swVersion, int connID);
    bool Programconnector(const QStringList& connectorData, unsigned swVersion, int connID);
    bool VerifyStation(const QStringList& connectorData, int send_request, unsigned swVersion);
    // After the address changes: every box whose address changed answers at its new one (placeholders are
    // not moved; a box whose address at this station is not known counts as moved). The first that does not
    // is named in *errorText.
    bool MovedBoxesAnswer(QString* errorText);
    void Progressbarconnector(bool readwrite, bool readsettings, unsigned swVersion);
    // Readconnector for every entry, 0 to 20, with the pause between them; `step` runs after each entry. On
    // failure *errorText names the entry.
    bool ReadAll(QStringList& connectorData, unsigned swVersion, QString* errorText,
                 const std::function<void()>& step = {});
    // The model's part in Read ChargeStation.
    PageRead reader();
    // Whether this firmware keeps connector data the model can transfer.
    static bool hasConnectorData(unsigned swVersion);
    // Whether Program writes the RF table at this firmware.
    static bool writesRfTable(unsigned swVersion);
    // Gives the box its new bus address, with the pause the bus needs after it.
    static void moveBox(StationContext& ctx, quint32 serial, int address, unsigned boxVersion);
    // Whether a box answers at `address` (one byte of its EEPROM), asked without the bar.
    static bool answersAt(StationContext& ctx, int address);

    // Conversions (records, store and list)
    void MemDataFromStation(const QStringList& StationData, unsigned Version);
    void MemDataToStation(QStringList& StationData, unsigned swVersion);
    // The store into the list (what the grid shows).
    void MemDataToUI();
    bool MemDataFromUI(bool loadfile);
    // A configuration file's connector sections into the list and the store
    // (connectors::ConFileToConnectors).
    void ConFileToConnectors(const IniDocument& ConTable, bool old_tool);
    // Reads the box's configuration and compares the group's ranges with what was programmed.
    bool VerifyConConfig(int ConIndex, const QString& connectorData, int send_request, unsigned swVersion);

    // Program: the list written, verified and the station restarted.
    Outcome program(FlowObserver& observer);

    // The six list operations on the highlighted position. Each returns whether the list changed.
    bool Add();
    bool Remove();
    bool MoveUp();
    bool MoveDown();
    bool ToTop();
    bool ToBottom();

    int ConListCount() const { return fconList.Count(); }
    const TConList& conList() const { return fconList; }
    TConItem& entry(int index) { return fconList.GetItems(index); }
    int RowPosition() const { return Row_position; }
    // Moves the highlighted position (clamped to 1..20).
    void setRowPosition(int row);

    // What position `row` (1..20) shows in `column` (0 the position, 1 serial, 2 version, 3 phase, 4 meter,
    // 5 relay, 6 cable lock, 7 and 8 the inputs), and how the row is marked.
    QString cellText(int row, int column) const;
    bool cableLockShown(int row) const;
    enum class RowMark {
        None,
        OtherStationSettings,  // the box does not carry the station-wide settings
        Changed                // differs from its section in the store
    };
    RowMark rowMark(int row) const;
    // Position `row` (1..20) differs from its section in the store as read or programmed (false before a
    // read), whatever the box's version lets the grid mark.
    bool differsFromStore(int row) const { return read_ && entryDiffersFromStore(row); }

  Q_SIGNALS:
    // The list or the store changed: the grid repaints.
    void listChanged();
    void rowPositionChanged(int row);
    void listEditableChanged(bool editable);
    // The page's status line: shown with a text, or hidden.
    void infoShown(const QString& text);
    void infoHidden();

  private:
    void hideInfoLabels();
    bool exchange(int from, int to);
    bool entryDiffersFromStore(int n) const;
    // The list's boxes as the station now holds them.
    void rememberAddresses();

    StationContext& ctx_;
    IniDocument memData_;
    bool read_ = false;
    StoreSource source_;
    TConList fconList;
    int Row_position = 1;
    KeysView keys_;
    QString programError_;  // the failed write's message: it names the ChargePoint's record
    QString verifyError_;   // the failed verify's message, and a moved box that did not answer
    // Each box's address at the station, by serial, as the station's list was last read or programmed;
    // what Program compares the new list with to know which boxes move.
    std::map<quint32, int> stationAddresses_;
    bool addressesKnown_ = false;  // the store being programmed came from this station
};

}  // namespace sd
