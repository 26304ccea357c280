// The Configuration Keys page: the ChargePoint's configuration keys (LED behaviour, phase currents, the
// station options and the OCPP timing keys of the hidden panels), read by Read ChargeStation, programmed into
// the ChargePoint and, for the four keys the boxes share, into every ChargeBox. Where the keys sit in the
// station is SettingsRecords' business; this page owns the editors, their rules and the flows.
#pragma once

#include "pages/Page.h"
#include "station/Operations.h"

#include <QPair>

#include <optional>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QTimeEdit;

namespace sd {

class IniDocument;
class ConnectorsModel;

class TFormConfigurationKeys : public TFormPage {
    Q_OBJECT
  public:
    explicit TFormConfigurationKeys(StationContext& ctx, QWidget* parent = nullptr);
    ~TFormConfigurationKeys() override;

    // The Connectors page whose store, list and box check the keys use, and which follows "Connector List:".
    void setConnectors(ConnectorsModel* connectors);

    // Station side
    bool ReadSettings(QStringList& SettingsData, unsigned SwVer);
    bool ProgramSettings(const QStringList& SettingsData, unsigned SwVer);
    bool VerifySettings(const QStringList& SettingsData, unsigned SwVer);
    void progressbarSettings(bool readwrite, bool readsettings, unsigned SwVer);
    // Refuses a list that is not whole and well formed with a ConversionError; neither store changes then.
    void MemDataFromStation(const QStringList& StationData, unsigned SwVer);
    void MemDataToStation(QStringList& StationData, unsigned SwVer);
    void MemDataToUI();
    bool MemDataFromUI(unsigned SwVer);
    void SetVersion(unsigned SwVer);
    // The page's part in Read ChargeStation, and what the read runs at its finish (change handlers and
    // SetVersion).
    PageRead reader();
    void afterRead(unsigned SwVer);

    // The Program button; true when the keys were written, copied to the boxes, verified and the station
    // restarted.
    bool Program();
    Outcome Program(FlowObserver& observer);
    // Default from default.dat; false (after its message) when the file is missing or not legal.
    bool Set_Default_Button_OnClick();
    // A configuration file's keys into the editors (not the store). A value no editor can hold (a choice out
    // of its list, a time that is not hh:nn) refuses the section whole: false, *error names the key, and no
    // editor changes.
    bool ConFileToSettings(const IniDocument& file, bool old_tool, QString* error = nullptr);
    // Section "Settings" as Save writes it from the editors, after the Save check; false (the offending
    // editors coloured invalid, *problems naming them) when a value fails it.
    bool SettingsToConFile(IniDocument& file, QStringList* problems = nullptr);
    // The keys and texts Save would write, in its order, without the check.
    std::vector<QPair<QString, QString>> settingsSection() const;

    // The keys Program writes, by their names in section "Settings", for the command line.
    static QStringList programmedKeys();
    // The text a user would leave in the key's editor for `value` (a choice by its item text or index, a time
    // as HH:MM, digits or a current as typed), or nothing when the editor cannot take it; *allowed then says
    // what it takes.
    static std::optional<QString> editorText(const QString& key, const QString& value, QString* allowed);
    // Puts an editorText into the key's editor as a user would, leaving rules and change handlers included.
    void enterValue(const QString& key, const QString& text);
    static QString readError();

    // What the Connectors page takes from this page.
    bool connectorListYes() const;
    int lightIntensity() const;
    bool autoStartYes() const;

    // The change handlers the whole-station read and the configuration file run after filling the page.
    void Set_LedIdleState_ComboBox_OnChange();
    void Set_AutoStart_ComboBoxChange();
    void Set_UseBackend_ComboBoxChange();

    bool settingsRead() const { return read_; }
    QLabel* infoLabel() const override { return Set_Info_Label; }
    QList<QProgressBar*> progressBars() const override { return {Set_ProgressBar}; }

  public Q_SLOTS:
    // The ProgramCards page's back-office choice: Yes or No in "Use Backend:", with its change handler.
    void selectUseBackend(bool yes);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    struct Row;
    void buildPanels();
    void arrangeColumns();
    QWidget* editorOf(const QString& key) const;
    QString editorValue(const QString& key) const;
    void setEditorValue(const QString& key, const QString& value);
    QString storedValue(const QString& key) const;
    void onEdited(QWidget* editor);
    void currentsLeft(QLineEdit* left);
    void editorLeft(QLineEdit* edit);
    void applySerialRowLabel(bool serialAsConnId);
    void copyPair(QWidget* from);
    void hideInfoLabels();
    QStringList saveProblems(bool colour);

    ConnectorsModel* connectors_ = nullptr;
    std::vector<Row> rows_;
    int columns_ = 0;
    ProgressBar* heldProgress_ = nullptr;
    QString boxTable_;

    QFrame* Set_Led_Panel;
    QFrame* Set_Grid_Panel;
    QFrame* Set_lite_panel;
    QFrame* Set_Time_Panel;
    QFrame* Set_Opt_Panel;
    QFrame* Set_Comm_Panel;
    QWidget* panelArea_;
    std::vector<QFrame*> separators_;
    QLineEdit* Set_LightIntenity_Edit;
    QComboBox* Set_LedIdleState_ComboBox;
    QTimeEdit* Set_LedIdleTimeOn_DTPicker;
    QTimeEdit* Set_LedIdleTimeOff_DTPicker;
    QLineEdit* Set_PhaseCurMin_Edit;
    QLineEdit* Set_PhaseCurMax_Edit;
    QLabel* serialLabel_;
    QLabel* serialLiteLabel_;
    QPushButton* Set_Program_Button;
    QLabel* Set_Info_Label;
    QProgressBar* Set_ProgressBar;
    QFrame* Set_Spacer_Panel;
};

}  // namespace sd
