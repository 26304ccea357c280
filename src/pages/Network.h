// The Network page: how the ChargePoint reaches its back-office (APN, modem port, OCPP version, URL), and the
// file of named networks from which one is picked and programmed into the station.
#pragma once

#include "pages/Page.h"
#include "station/NetworkFile.h"
#include "station/NetworkRecords.h"
#include "station/Operations.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace sd {

class IniDocument;

class TFormNetwork : public TFormPage {
    Q_OBJECT
  public:
    // The network file of the tool settings is loaded at once unless loadFile is false (the command line may
    // name another one).
    explicit TFormNetwork(StationContext& ctx, QWidget* parent = nullptr, bool loadFile = true);

    // Station side
    bool ReadNetwork(QStringList& NetworkData, unsigned SwVer);
    void MemDataFromStation(const QStringList& StationData, unsigned SwVer);
    void MemDataToUI();
    bool MemDataFromUI(unsigned SwVer);
    void MemDataToStation(QStringList& StationData, unsigned SwVer);
    bool ProgramNetwork(const QStringList& NetworkData, unsigned SwVer);
    bool VerifyStation(const QStringList& NetworkData, unsigned SwVer);
    void ProgressbarNetwork(bool readwrite, bool readsettings, unsigned SwVer);
    // The Program button; true when the station was programmed, verified and restarted.
    bool Program();
    Outcome Program(FlowObserver& observer);
    // The Default button.
    void Nwk_Default_Button_OnClick();
    // Fills the editors (not the store) from a configuration file's sections.
    void ConFileToNetwork(const IniDocument& ConfigFile, bool old_tool);
    // Writes section Network of a configuration file from the editors, after checking them as the network
    // file does: false (invalid editors marked, nothing written) when a value cannot go into a file or a
    // station. *hidden names the problems of editors the page does not show.
    bool NetworkToConFile(IniDocument& ConfigFile, QString* hidden = nullptr);
    PageRead reader();

    // What the editors show, and showing a network in them.
    network::NetworkLine shownNetwork() const;
    void showNetwork(const network::NetworkLine& line) { showLine(line); }

    // Network file: the one the tool settings name, or another one given by path.
    // False (and the reason in fileError()) when the file can be neither read nor created.
    bool loadNetworkFile();
    bool loadNetworkFile(const QString& path);
    // Why the network file could not be read or written last time; empty when it could.
    const QString& fileError() const { return fileError_; }
    const QString& networkFile() const { return fnNetworkFile; }
    // True when the file failed its integrity check: the list is shown empty.
    bool fileRejected() const { return fileRejected_; }
    // The networks of the file, without the sentinel line.
    QStringList networks() const;
    // Selects a network by its exact name and shows it; false when there is none.
    bool selectNetwork(const QString& name);
    enum class Choice { Missing, Usable, Refused };
    // Selects and shows a network as a user's choice in the chooser does: values that the editors or the
    // station's fields cannot hold are marked invalid and refused with a message.
    Choice chooseNetwork(const QString& name);
    // Add, Adjust and Remove are true when the network file was written. Each re-reads the file under its
    // lock and changes what it holds then, so that networks saved meanwhile by another program are kept.
    void New();
    bool Add();
    bool Adjust();
    bool Remove();
    void Clear();
    void Browse();

    void StopAction() override;
    QLabel* infoLabel() const override { return nwk_Info_Label; }
    QList<QProgressBar*> progressBars() const override { return {Nwk_ProgressBar}; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The store's values, with the defaults of missing keys.
    network::NetworkValues storedValues() const;
    void refresh();
    bool commit(const network::ListChange& change, const QString& select);
    bool LoadNetworkInfo(int index);
    void showNetworkAt(int index);
    QWidget* editorOf(network::Field field) const;
    void markInvalid(const std::vector<network::FieldProblem>& problems);
    bool checkForFile();
    QString lineFromEditors() const;
    void showLine(const network::NetworkLine& line);
    void hideInfoLabels();
    void onChanged();
    void selectOcpp(const QString& name);

    QString fnNetworkFile;
    QStringList fnNetworkData;
    QString fileError_;
    bool fileRejected_ = false;

    QComboBox* Nwk_Network_ComboBox;
    QPushButton* Nwk_browse_button;
    QFrame* Nwk_panel_networksettings;
    QLineEdit* Nwk_Name_Edit;
    QLineEdit* Nwk_APNName_Edit;
    QLineEdit* Nwk_APNUser_Edit;
    QLineEdit* Nwk_APNPass_Edit;
    QToolButton* Nwk_APNPass_Reveal;
    QLineEdit* Nwk_ServerPortModem_Edit;
    QComboBox* Nwk_ServerOCPP_ComboBox;
    QLineEdit* Nwk_ServerURL_Edit;
    QCheckBox* Nwk_APNUser_CheckBox;
    QCheckBox* Nwk_APNPass_CheckBox;
    QPushButton* Nwk_New_Button;
    QPushButton* Nwk_Add_Button;
    QPushButton* Nwk_Adjust_Button;
    QPushButton* Nwk_Remove_Button;
    QPushButton* Nwk_Clear_Button;
    QPushButton* Nwk_Program_Button;
    QPushButton* Nwk_Default_Button;
    QLabel* nwk_Info_Label;
    QProgressBar* Nwk_ProgressBar;
    QFrame* Nwk_Spacer_Panel;
};

}  // namespace sd
