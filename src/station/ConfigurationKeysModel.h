// The Configuration Keys page's model: the ChargePoint's configuration keys (LED behaviour, phase currents,
// the station options and the OCPP timing keys), their table (what each key's editor holds and may take),
// the values being edited as texts, the change rule and the checks of Save and Program as named problems,
// the change handlers, and the flows: its part in Read ChargeStation, Program into the ChargePoint and, for
// the four keys the boxes share, into every ChargeBox, Default and a configuration file's keys. Where the
// keys sit in the station is SettingsRecords' business. No widgets here: the page builds its editors from
// the key table and shows what this model holds.
#pragma once

#include "platform/IniDocument.h"
#include "station/Flow.h"
#include "station/Operations.h"

#include <QObject>
#include <QPair>
#include <QStringList>

#include <optional>
#include <vector>

namespace sd {

class ConnectorsModel;
struct StationContext;

class ConfigurationKeysModel : public QObject {
    Q_OBJECT
  public:
    // How a key's editor holds its value.
    enum class Kind {
        Text,    // decimal digits, or hex digits for a card tag, as typed
        Choice,  // the index of one of the key's choices: "0", "1", "2"
        Time,    // "HH:mm"
        Current  // amperes, digits with at most one point: "16.0"
    };
    struct KeyRow {
        QString key;  // its name in section "Settings"
        Kind kind;
        QStringList choices;       // Choice: the items in index order
        bool yesNo = false;        // Choice: No/Yes, a boolean in files and the store
        bool hex = false;          // Text: hex digits (a card tag) in place of a number
        int editorDigits = 0;      // Text: the most digits the editor takes as typed (0: any)
        double lowest = 0;         // Text numbers and currents: the range the key takes
        double highest = 0;        //   (a tag: the most digits)
        bool zeroAllowed = false;  // 0 is taken besides the range
        QString defaultValue;      // what the editor shows for a key the store lacks
    };
    // Every key with an editor, panel by panel in the order of the page's rows.
    static const std::vector<KeyRow>& keyTable();
    static const KeyRow* rowOf(const QString& key);

    explicit ConfigurationKeysModel(StationContext& ctx, QObject* parent = nullptr);
    ~ConfigurationKeysModel() override;

    // The Connectors model whose store, list and box check the keys use (joinKeysAndConnectors sets it).
    void setConnectors(ConnectorsModel* connectors);

    IniDocument& memData() { return memData_; }
    const IniDocument& memData() const { return memData_; }
    bool settingsRead() const { return read_; }
    // Where the store came from, and so which station Program may write it to.
    const StoreSource& source() const { return source_; }
    void setSource(const StoreSource& source) { source_ = source; }

    // ------------------------------------------------------------ the values being edited
    // The key's value as its editor holds it.
    QString value(const QString& key) const;
    // An edit: `text` as the key's editor would hold it (a choice out of its list or a time that is not one
    // gives the key's default). Runs the change rule and the key's change handler.
    void setValue(const QString& key, const QString& text);
    // The user leaves the key's editor: a number or tag is checked, a current rewritten with one decimal and
    // both currents checked.
    void leaveValue(const QString& key);
    // The desktop user leaves the key's editor: a current outside its range is first brought to the nearest
    // bound (6.0-32.0 for the minimum, 6.0-640.0 for the maximum), then leaveValue. The command line does
    // not clamp: it refuses the value, so that a script learns it was not taken.
    void leaveEditor(const QString& key);
    // What a user types into the key's editor and leaves it: setValue, then leaveValue.
    void enterValue(const QString& key, const QString& text);
    // The text a user would leave in the key's editor for `value` (a choice by its item text or index, a time
    // as HH:MM, digits or a current as typed), or nothing when the editor cannot take it; *allowed then says
    // what it takes.
    static std::optional<QString> editorText(const QString& key, const QString& value, QString* allowed);
    // The keys Program writes, by their names in section "Settings", for the command line.
    static QStringList programmedKeys();

    // How a key's editor is marked.
    enum class Mark {
        Unmarked,  // no rule has marked it yet: the editor keeps its own look
        Normal,
        Changed,  // differs from what was last read from the station
        Invalid,  // refused by a check
        // Erased at the station (a fresh one): the editor shows the key's default, a file keeps it erased
        NotProgrammed
    };
    Mark mark(const QString& key) const;
    // The key's value differs from the store as read or programmed (false before a read): its change rule,
    // whatever the editor's mark shows meanwhile.
    bool differsFromStore(const QString& key) const;
    // Every mark back to Normal, but the times': their editors take no colour reset.
    void ResetColor();
    bool enabled(const QString& key) const;
    // The key was read erased (all bytes FF) and has not been set since: its editor shows the default.
    bool notProgrammed(const QString& key) const;
    // The keys that are not programmed, in the order of the page's rows.
    QStringList notProgrammedKeys() const;
    // The firmware of the last SetVersion lacks the key.
    bool markerShown(const QString& key) const;
    // Whether the serial row shows the older kvrFunction flag ("kvr Function:") rather than
    // kvrSerialAsConnId. The station-options row follows the store or file; the other also the firmware.
    bool serialRowIsKvrFunction(bool stationOptionsRow) const;

    // What the Connectors model takes from the keys.
    bool connectorListYes() const;
    int lightIntensity() const;
    bool autoStartYes() const;

    // ------------------------------------------------------------ rules
    // Save's checks, only what a file needs: the intervals, the light and the number of connectors whole
    // numbers, the currents decimals. Keys not programmed are kept as read and not checked.
    Problems saveProblems() const;
    // Program's stricter checks: the currents in their ranges and in order, the light, the tag and, from the
    // firmware that refuses them, a short tag while Auto Start is Yes.
    Problems programProblems(unsigned SwVer) const;

    // ------------------------------------------------------------ station side
    bool ReadSettings(QStringList& SettingsData, unsigned SwVer);
    bool ProgramSettings(const QStringList& SettingsData, unsigned SwVer);
    bool VerifySettings(const QStringList& SettingsData, unsigned SwVer);
    void progressbarSettings(bool readwrite, bool readsettings, unsigned SwVer);
    // Refuses a list that is not whole and well formed with a ConversionError; neither store changes then.
    void MemDataFromStation(const QStringList& StationData, unsigned SwVer);
    void MemDataToStation(QStringList& StationData, unsigned SwVer);
    // The store into the values being edited.
    void MemDataToUI();
    // Program's checks, then the values into the store; false (the named keys marked invalid, the message
    // shown) when a value fails them.
    bool MemDataFromUI(unsigned SwVer);
    void SetVersion(unsigned SwVer);
    // The model's part in Read ChargeStation, and what the read runs at its finish (change handlers and
    // SetVersion).
    PageRead reader();
    void afterRead(unsigned SwVer);

    // Program: the keys written, copied to the boxes, verified and the station restarted.
    Outcome program(FlowObserver& observer);
    // Default from default.dat; false (after its message) when the file is missing or not legal.
    bool Set_Default_Button_OnClick();
    // A configuration file's keys into the values (not the store). A value no editor can hold (a choice out
    // of its list, a time that is not hh:nn) refuses the section whole: false, *error names the key, and no
    // value changes.
    bool ConFileToSettings(const IniDocument& file, bool old_tool, QString* error = nullptr);
    // Section "Settings" as Save writes it, after Save's checks; false (the named keys marked invalid,
    // *problems naming them) when a value fails them.
    bool SettingsToConFile(IniDocument& file, Problems* problems = nullptr);
    // The keys and texts Save would write, in its order, without the check. A key not programmed is
    // written as it was read: an empty time or current, -1 for a 32-bit number.
    std::vector<QPair<QString, QString>> settingsSection() const;
    // The same keys, by the same names, with the values as the page shows them (CarReconnectCharge not
    // inverted), a key not programmed as nothing.
    std::vector<QPair<QString, std::optional<QString>>> shownSection() const;
    static QString readError();

    // The change handlers the whole-station read and the configuration file run after filling the values.
    void Set_LedIdleState_ComboBox_OnChange();
    void Set_AutoStart_ComboBoxChange();
    void Set_UseBackend_ComboBoxChange();
    // The ProgramCards page's back-office choice: Yes or No in "Use Backend:", with its change handler.
    void selectUseBackend(bool yes);

  Q_SIGNALS:
    // Values, marks, enabling, markers or captions changed: the page shows them again.
    void valuesChanged();
    // "Connector List:" changed.
    void connectorListChanged();
    // The page's status line: shown with a text, or hidden.
    void infoShown(const QString& text);
    void infoHidden();

  private:
    class Batch;
    int indexOf(const QString& key) const;
    QString storedValue(int index) const;
    Mark changeMark(int index) const;
    // An edit of one value, as the editor reports it: the change handler and the change rule.
    void edited(int index);
    void setAt(int index, const QString& text);
    void currentsLeft(int left);
    void changed();
    void hideInfoLabels();

    StationContext& ctx_;
    ConnectorsModel* connectors_ = nullptr;
    IniDocument memData_;
    bool read_ = false;
    StoreSource source_;
    std::vector<QString> values_;
    std::vector<Mark> marks_;
    // The keys a user set since the store was last shown: what a read before Program keeps.
    std::vector<bool> userEdited_;
    std::vector<bool> notProgrammed_;
    bool timesEnabled_ = true;
    bool tagEnabled_ = true;
    bool olderFirmware_ = false;
    std::optional<unsigned> version_;
    bool serialRowKvr_ = true;
    bool serialLiteRowKvr_ = true;
    int batchDepth_ = 0;
    bool dirty_ = false;
};

// Both front ends join the keys and the connector list through this one function: the keys give the list its
// "Connector List:" choice and the station-wide values, the list gives the keys its store, entries and box
// check.
void joinKeysAndConnectors(ConfigurationKeysModel& keys, ConnectorsModel& connectors);

}  // namespace sd
