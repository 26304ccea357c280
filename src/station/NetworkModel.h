// The Network page's model: the network the station holds (the store, as read), the network being edited and
// the rules it must pass, the file of known networks with the choice among them, and the page's flows: its
// part in Read ChargeStation, Program, Default and the configuration file. No widgets here: the page shows
// it, the command line runs it.
#pragma once

#include "platform/IniDocument.h"
#include "station/Flow.h"
#include "station/NetworkFile.h"
#include "station/NetworkRecords.h"
#include "station/Operations.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace sd {

struct StationContext;

class NetworkModel : public QObject {
    Q_OBJECT
  public:
    // Nothing is read or written here: loadNetworkFile loads the list.
    explicit NetworkModel(StationContext& ctx, QObject* parent = nullptr);

    // ---- the store: section Network as read from the station (or set by Default)
    IniDocument& memData() { return memData_; }
    const IniDocument& memData() const { return memData_; }
    bool readFlag() const { return read_; }
    void setReadFlag(bool read) { read_ = read; }
    // Where the store came from, and so which station Program may write it to.
    const StoreSource& source() const { return source_; }
    void setSource(const StoreSource& source) { source_ = source; }

    // ---- the network being edited
    const network::NetworkLine& shownNetwork() const { return shown_; }
    // Shows a whole line, as a choice in the chooser does: an OCPP version the page does not offer shows the
    // first one it does.
    void showNetwork(const network::NetworkLine& line);
    // One value as typed. The OCPP version changes only to a version the page offers (exact name).
    void setValue(network::Field field, const QString& text);
    void setUserAdjustable(bool adjustable);
    void setPassAdjustable(bool adjustable);
    // The change rule: once read, a value that differs from the store. The name is never marked.
    bool changed(network::Field field) const;
    // Why a value could not be kept as it is in its editor (a character outside ASCII, or what checkText
    // says); empty when it can.
    QString editorProblem(network::Field field) const;

    // The OCPP versions the page offers, in the order it lists them.
    QStringList ocppVersions() const;
    // A version the page offers, its name compared without regard to case (as a configuration file's is).
    bool offersOcpp(const QString& name) const;
    // Whether the page shows an editor for the field. The modem port and the OCPP version are kept but not
    // shown, so their problems are named in the messages.
    static bool shownOnPage(network::Field field);

    // ---- station side
    bool ReadNetwork(QStringList& NetworkData, unsigned SwVer);
    void MemDataFromStation(const QStringList& StationData, unsigned SwVer);
    // The store into the edited values, and the known network with the same settings chosen.
    void MemDataToUI();
    // The edited values into the store, checked against the station's fields of this firmware.
    bool MemDataFromUI(unsigned SwVer);
    void MemDataToStation(QStringList& StationData, unsigned SwVer);
    bool ProgramNetwork(const QStringList& NetworkData, unsigned SwVer);
    bool VerifyStation(const QStringList& NetworkData, unsigned SwVer);
    void ProgressbarNetwork(bool readwrite, bool readsettings, unsigned SwVer);
    // Program: validate, write, verify, restart.
    Outcome program(FlowObserver& observer);
    // The page's part in Read ChargeStation.
    PageRead reader();
    // The Default button: the deployment's network into the store and the edited values.
    void Nwk_Default_Button_OnClick();
    // Fills the edited values (not the store) from a configuration file's sections.
    void ConFileToNetwork(const IniDocument& ConfigFile, bool old_tool);
    // Save's checks of the edited values: each one line of text a file can carry, and the APN name, modem
    // port and URL not empty unless the station's own are (not programmed). The fields refused are
    // announced (invalidValues) for the page to mark; the stricter checks of the station's fields are
    // Program's.
    Problems saveProblems();
    // The APN name, modem port and URL read empty from the station and still empty, by their captions.
    QStringList notProgrammed() const;
    // Writes section Network of a configuration file from the edited values after Save's checks: false (the
    // problems named in *problems, nothing written) when a value fails them.
    bool NetworkToConFile(IniDocument& ConfigFile, Problems* problems = nullptr);
    // Section Network of a configuration file from the edited values, unchecked.
    void networkSection(IniDocument& ConfigFile) const;

    // ---- the network file and the choice among its networks
    // The file the tool settings name, or another one given by path. A missing file is an empty list (the
    // first Add creates it); false (and the reason in fileError()) when it cannot be read, or could never
    // be created.
    bool loadNetworkFile();
    bool loadNetworkFile(const QString& path);
    // Why the network file could not be read or written last time; empty when it could.
    const QString& fileError() const { return fileError_; }
    const QString& networkFile() const { return fnNetworkFile; }
    // True when the file failed its integrity check: the list is empty.
    bool fileRejected() const { return fileRejected_; }
    // The networks of the file, sorted, without the sentinel line.
    QStringList networks() const;
    // What the chooser lists: the networks' names, then "add a network".
    QStringList choices() const;
    // The chosen item of choices(); -1 when none is.
    int selected() const { return selected_; }
    // Chooses a network by its exact name and shows it; false when there is none.
    bool selectNetwork(const QString& name);
    enum class Choice { Missing, Usable, Refused };
    // Chooses and shows a network as a user's choice in the chooser does (LoadNetworkInfo).
    Choice chooseNetwork(const QString& name);
    // A user's choice of item `index` of choices(): shown; values that the editors or the station's fields
    // cannot hold are reported and refused with a message.
    bool LoadNetworkInfo(int index);
    // Add, Adjust and Remove are true when the network file was written. Each re-reads the file under its
    // lock and changes what it holds then, so that networks saved meanwhile by another program are kept.
    void New();
    bool Add();
    bool Adjust();
    bool Remove();
    void Clear();
    void Browse();

  Q_SIGNALS:
    // The edited values changed.
    void valuesChanged();
    // The list of networks changed (and with it the choice).
    void listChanged();
    void selectionChanged();
    // Values a rule refused, for the page to mark.
    void invalidValues(const std::vector<network::FieldProblem>& problems);
    // The station holds what was programmed: nothing differs any more.
    void stationVerified();
    // A file operation or Default started: the status texts of the last operation no longer apply.
    void statusCleared();

  private:
    network::NetworkValues storedValues() const;
    void refresh();
    bool commit(const network::ListChange& change, const QString& select);
    void showNetworkAt(int index);
    bool checkForFile();
    void selectOcpp(const QString& name);
    void clearStatus();
    void select(int index);

    StationContext& ctx_;
    IniDocument memData_;
    bool read_ = false;
    StoreSource source_;
    network::NetworkLine shown_;
    // A user changed the network shown since the store was last shown: a read before Program keeps it.
    bool edited_ = false;
    QString fnNetworkFile;
    // The networks, sorted, then the sentinel line that stands for "add a network".
    QStringList fnNetworkData;
    QString fileError_;
    bool fileRejected_ = false;
    int selected_ = -1;
};

}  // namespace sd
