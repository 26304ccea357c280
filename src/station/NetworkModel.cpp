/*
 * Keeps the network being edited (shown_), a store of network values (memData_) and the known
 * networks of the network file (fnNetworkData), whose last entry is the sentinel line that stands
 * for "add a network". Reading the station goes ReadNetwork, MemDataFromStation, then MemDataToUI;
 * programming goes MemDataFromUI, MemDataToStation, ProgramNetwork and VerifyStation, wired into a
 * ProgramPlan for runProgram. Every change of the file goes through commit, which runs a
 * ListChange under the file's lock and then calls refresh, which sorts the list and puts the
 * sentinel back at its end. The page follows along through valuesChanged, selectionChanged,
 * listChanged and invalidValues.
 */
#include "station/NetworkModel.h"

#include "link/Communicatie.h"
#include "platform/FileChooser.h"
#include "platform/Prompter.h"
#include "platform/ToolSettings.h"
#include "station/Changes.h"
#include "station/StationContext.h"
#include "station/StationImage.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace sd {

using network::Field;
using network::NetworkLine;

namespace {

// Section and keys shared by the store, the configuration file and the change rule;
// kSettingsSection names the tool setting whose path and name locate the network file.
const QString kSection = QStringLiteral("Network");
const QString kName = QStringLiteral("Name");
const QString kApnName = QStringLiteral("apnName");
const QString kUser = QStringLiteral("User");
const QString kPass = QStringLiteral("Pass");
const QString kPortModem = QStringLiteral("PortModem");
const QString kOcpp = QStringLiteral("OCPP");
const QString kUrl = QStringLiteral("URL");
const QString kSettingsSection = QStringLiteral("network_file_dir");
// The last choice, at the same index as the sentinel line in fnNetworkData.
const QString kAddANetwork = QStringLiteral("add a network");

// Texts for the prompter; lines are broken with CR LF.
const QString kInvalidText =
    QStringLiteral("Not all submitted values in network are valid.\r\n\r\nCheck the values and retry.");
const QString kProgramError = QStringLiteral(
    "Could not program the network configuration for the ChargePoint.\r\n\r\nCheck the connection.");
const QString kVerifyError =
    QStringLiteral("The network configuration is different from the station.\r\n\r\nPlease program again.");
const QString kReadError = QStringLiteral(
    "Could not read the network configuration from the ChargePoint.\r\n\r\nCheck the connection.");
// %1 is filled with network::describe of the problems checkForFile found.
const QString kNotSavedText =
    QStringLiteral("The network was not saved: not all of its values are valid.\r\n\r\n%1");
// %1 is the network's name from the file, %2 the description of what checkValues found in it.
const QString kUnusableText =
    QStringLiteral("The network \"%1\" cannot be used as the network file holds it.\r\n\r\n%2");
// Add's refusal: the name was free when the user was asked, but the file read under the lock
// already holds it.
const QString kNameTakenText = QStringLiteral(
    "A network with the name: \"%1\" has been saved meanwhile by another program.\r\nIt was not "
    "overwritten.");

// The deployment's default network; the tool settings file may set other values in section [Tool].
const QString kDefaultNetworkName = QStringLiteral("Kelvra Backoffice");
const QString kDefaultApn = QStringLiteral("kelvra.m2m");
const QString kDefaultHost = QStringLiteral("backoffice.kelvra.com");

// The values the store keeps and the change rule compares, with the store's default.
struct Tracked {
    Field field;
    // References, not copies: the array in changed() lives only for that call, and the constants
    // and the local empty string it refers to outlive it.
    const QString& key;
    const QString& stored;  // default when the store has no such key
};

// The editors the page hides: what goes wrong there has to be said in words.
constexpr Field kHiddenFields[] = {Field::PortModem, Field::Ocpp};

// The Url case breaks out to the final return, so every enumerator gives a value; a Field value
// outside the enumeration also gives the URL.
QString valueOf(const NetworkLine& line, Field field) {
    switch (field) {
        case Field::Name:
            return line.name;
        case Field::ApnName:
            return line.apnName;
        case Field::User:
            return line.user;
        case Field::Pass:
            return line.pass;
        case Field::PortModem:
            return line.portModem;
        case Field::Ocpp:
            return line.ocpp;
        case Field::Url:
            break;
    }
    return line.url;
}

// Keeps, in their order, the problems of fields that shownOnPage rejects, that is PortModem and
// Ocpp.
std::vector<network::FieldProblem> hiddenOnes(const std::vector<network::FieldProblem>& problems) {
    std::vector<network::FieldProblem> hidden;
    std::copy_if(problems.begin(), problems.end(), std::back_inserter(hidden),
                 [](const network::FieldProblem& p) { return !NetworkModel::shownOnPage(p.field); });
    return hidden;
}

}  // namespace

// The list starts as the sentinel alone, so choices() is just "add a network" before any file is
// loaded, and the hidden OCPP editor starts on an offered version.
NetworkModel::NetworkModel(StationContext& ctx, QObject* parent) : QObject(parent), ctx_(ctx) {
    fnNetworkData << network::kSentinelLine;
    shown_.ocpp = ocppVersions().constFirst();
}

// ---------------------------------------------------------------- edited values and rules

void NetworkModel::showNetwork(const NetworkLine& line) {
    // OCPP is first reset to the first offered version; selectOcpp then takes line.ocpp only on an
    // exact, case-sensitive match, so an unknown or differently cased name leaves the first
    // version shown.
    edited_ = true;
    shown_ = line;
    shown_.ocpp = ocppVersions().constFirst();
    selectOcpp(line.ocpp);
    Q_EMIT valuesChanged();
}

// Any call marks the page as edited, but valuesChanged is sent only when the nine serialized
// fields differ. An OCPP text that is not offered is ignored by selectOcpp, so it changes nothing
// and sends nothing.
void NetworkModel::setValue(Field field, const QString& text) {
    edited_ = true;
    const NetworkLine before = shown_;
    switch (field) {
        case Field::Name:
            shown_.name = text;
            break;
        case Field::ApnName:
            shown_.apnName = text;
            break;
        case Field::User:
            shown_.user = text;
            break;
        case Field::Pass:
            shown_.pass = text;
            break;
        case Field::PortModem:
            shown_.portModem = text;
            break;
        case Field::Ocpp:
            selectOcpp(text);
            break;
        case Field::Url:
            shown_.url = text;
            break;
    }
    if (network::toLine(before) != network::toLine(shown_))
        Q_EMIT valuesChanged();
}

// Unlike setValue, a call that changes nothing returns before edited_ is set.
void NetworkModel::setUserAdjustable(bool adjustable) {
    if (shown_.userAdjustable == adjustable)
        return;
    shown_.userAdjustable = adjustable;
    edited_ = true;
    Q_EMIT valuesChanged();
}

void NetworkModel::setPassAdjustable(bool adjustable) {
    if (shown_.passAdjustable == adjustable)
        return;
    shown_.passAdjustable = adjustable;
    edited_ = true;
    Q_EMIT valuesChanged();
}

// True when the shown value differs from the store. Before the store has been filled (read_
// false), and for the name, which is not tracked, it is always false. An OCPP key absent from the
// store compares against kDefaultOcpp, the others against an empty string.
bool NetworkModel::changed(Field field) const {
    const QString none;
    const Tracked tracked[] = {{Field::ApnName, kApnName, none},
                               {Field::User, kUser, none},
                               {Field::Pass, kPass, none},
                               {Field::PortModem, kPortModem, none},
                               {Field::Ocpp, kOcpp, network::kDefaultOcpp},
                               {Field::Url, kUrl, none}};
    const auto* t = std::find_if(std::begin(tracked), std::end(tracked),
                                 [field](const Tracked& x) { return x.field == field; });
    if (!read_ || t == std::end(tracked))
        return false;
    return valueOf(shown_, field) != memData_.ReadString(kSection, t->key, t->stored);
}

// The first character above 127 is reported before any other check; otherwise the reason is
// network::checkText's, which is empty when the text passes.
QString NetworkModel::editorProblem(Field field) const {
    const QString text = valueOf(shown_, field);
    const auto* wide = std::find_if(text.begin(), text.end(), [](QChar c) { return c.unicode() > 127; });
    if (wide != text.end())
        return QStringLiteral("holds a character outside ASCII (\"%1\")").arg(*wide);
    return network::checkText(field, text);
}

// Built anew from kOcppVersions on each call, in its order; the first name is the fallback used
// throughout this class.
QStringList NetworkModel::ocppVersions() const {
    QStringList names;
    for (const auto& v : network::kOcppVersions)
        names << QString::fromLatin1(v.name);
    return names;
}

// Case-insensitive, whereas selectOcpp needs the exact spelling.
bool NetworkModel::offersOcpp(const QString& name) const {
    return ocppVersions().contains(name, Qt::CaseInsensitive);
}

bool NetworkModel::shownOnPage(Field field) {
    return std::find(std::begin(kHiddenFields), std::end(kHiddenFields), field) == std::end(kHiddenFields);
}

void NetworkModel::selectOcpp(const QString& name) {
    if (ocppVersions().contains(name, Qt::CaseSensitive))
        shown_.ocpp = name;
}

// ---------------------------------------------------------------- station side

bool NetworkModel::ReadNetwork(QStringList& NetworkData, unsigned SwVer) {
    // Reads the APN, port and URL blocks of the layout for SwVer and appends each record to
    // NetworkData, which the caller passes in empty. The first empty read ends it with false;
    // records read before it stay appended.
    const network::Layout l = network::layoutFor(SwVer);
    const std::pair<qint64, qint64> blocks[] = {
        {l.apnAddress, l.apnLength}, {l.portAddress, l.portLength}, {l.urlAddress, l.urlLength}};
    for (const auto& [address, length] : blocks) {
        const QString record = ctx_.com.ReadEEPROM(kChargePointAddress, SwVer, address, length);
        if (record.isEmpty())
            return false;
        NetworkData << record;
    }
    return true;
}

void NetworkModel::MemDataFromStation(const QStringList& StationData, unsigned SwVer) {
    const network::NetworkValues v = network::fromStation(StationData, SwVer);
    // The station holds no name, so the store's name is cleared.
    memData_.WriteString(kSection, kName, QString());
    memData_.WriteString(kSection, kApnName, v.apnName);
    memData_.WriteString(kSection, kUser, v.user);
    memData_.WriteString(kSection, kPass, v.pass);
    memData_.WriteString(kSection, kOcpp, v.ocpp);
    memData_.WriteString(kSection, kPortModem, v.portModem);
    memData_.WriteString(kSection, kUrl, v.url);
    // From now on changed() compares against what the station held.
    read_ = true;
}

// The same defaults as in changed(): empty, except OCPP, which falls back to kDefaultOcpp.
network::NetworkValues NetworkModel::storedValues() const {
    network::NetworkValues v;
    v.name = memData_.ReadString(kSection, kName, QString());
    v.apnName = memData_.ReadString(kSection, kApnName, QString());
    v.user = memData_.ReadString(kSection, kUser, QString());
    v.pass = memData_.ReadString(kSection, kPass, QString());
    v.portModem = memData_.ReadString(kSection, kPortModem, QString());
    v.ocpp = memData_.ReadString(kSection, kOcpp, network::kDefaultOcpp);
    v.url = memData_.ReadString(kSection, kUrl, QString());
    return v;
}

// Copies the store into shown_, except the name and the two adjustable flags, which come from a
// known network with the same settings, if any.
void NetworkModel::MemDataToUI() {
    const network::NetworkValues v = storedValues();
    NetworkLine built;
    built.name = v.name;
    built.apnName = v.apnName;
    built.user = v.user;
    built.pass = v.pass;
    built.portModem = v.portModem;
    built.ocpp = v.ocpp;
    built.url = v.url;
    shown_.apnName = built.apnName;
    shown_.user = built.user;
    shown_.pass = built.pass;
    shown_.portModem = built.portModem;
    shown_.url = built.url;
    selectOcpp(built.ocpp);

    // Starts on the sentinel ("add a network") for when no known network matches.
    selected_ = static_cast<int>(fnNetworkData.size()) - 1;
    NetworkLine known = built;
    // A known network with the same settings (its name aside) is the one the station holds.
    const QString builtLine = network::toLine(built);
    // Skips the sentinel. After a station read the store's name is empty, so builtLine starts with
    // a comma and lines up with withoutName of a file line: ",apn,,0,,0,port,ocpp,url" matches
    // "Home,apn,,0,,0,port,ocpp,url", without regard to case. built has both flags false, so only
    // lines whose flags are 0 can match.
    for (int i = 0; i + 1 < fnNetworkData.size(); ++i) {
        if (network::withoutName(fnNetworkData[i]).compare(builtLine, Qt::CaseInsensitive) == 0) {
            selected_ = i;
            known = network::fromLine(fnNetworkData[i]);
            break;
        }
    }
    // With no match, known is built itself: the store's name and both flags false.
    shown_.name = known.name;
    shown_.userAdjustable = known.userAdjustable;
    shown_.passAdjustable = known.passAdjustable;
    // An untouched page lets later station reads replace what is shown (see readStore in program).
    edited_ = false;
    Q_EMIT selectionChanged();
    Q_EMIT valuesChanged();
}

bool NetworkModel::MemDataFromUI(unsigned SwVer) {
    // Beyond the given checks, values that do not fit their station field, or carry characters the station or
    // the files cannot store, are refused: nothing is written past a field and nothing is cut.
    const auto problems = network::checkValues(network::valuesOf(shown_), network::layoutFor(SwVer));
    // On problems the store is left as it was.
    if (!problems.empty()) {
        Q_EMIT invalidValues(problems);
        // A hidden editor shows no colour: its name and the reason go into the message.
        const auto hidden = hiddenOnes(problems);
        ctx_.prompter.error(hidden.empty()
                                ? kInvalidText
                                : kInvalidText + QStringLiteral("\r\n\r\n") + network::describe(hidden));
        return false;
    }
    // User and password are stored as shown, whatever the adjustable flags; networkSection empties
    // them instead.
    memData_.WriteString(kSection, kName, shown_.name);
    memData_.WriteString(kSection, kApnName, shown_.apnName);
    memData_.WriteString(kSection, kUser, shown_.user);
    memData_.WriteString(kSection, kPass, shown_.pass);
    memData_.WriteString(kSection, kOcpp, shown_.ocpp);
    memData_.WriteString(kSection, kPortModem, shown_.portModem);
    memData_.WriteString(kSection, kUrl, shown_.url);
    return true;
}

// Takes the store, not shown_: edits reach the station only after MemDataFromUI has written them.
void NetworkModel::MemDataToStation(QStringList& StationData, unsigned SwVer) {
    StationData = network::toStation(storedValues(), SwVer);
}

bool NetworkModel::ProgramNetwork(const QStringList& NetworkData, unsigned SwVer) {
    const network::Layout l = network::layoutFor(SwVer);
    const std::pair<qint64, qint64> blocks[] = {
        {l.apnAddress, l.apnLength}, {l.portAddress, l.portLength}, {l.serverAddress, l.serverLength}};
    // Writes APN, port and server blocks in that order; a missing entry is written as an empty
    // string. The first failed write ends it, and blocks already written stay written.
    for (int i = 0; i < 3; ++i) {
        if (!ctx_.com.WriteEEPROM(kChargePointAddress, SwVer, blocks[i].first, blocks[i].second,
                                  NetworkData.value(i)))
            return false;
    }
    return true;
}

// Reading covers the URL block, while programming and verifying cover the server block.
bool NetworkModel::VerifyStation(const QStringList& NetworkData, unsigned SwVer) {
    const network::Layout l = network::layoutFor(SwVer);
    const std::pair<qint64, qint64> blocks[] = {
        {l.apnAddress, l.apnLength}, {l.portAddress, l.portLength}, {l.serverAddress, l.serverLength}};
    for (int i = 0; i < 3; ++i) {
        const QString read =
            ctx_.com.ReadEEPROM(kChargePointAddress, SwVer, blocks[i].first, blocks[i].second);
        // An exact comparison; an empty read fails even when an empty string was expected.
        if (read.isEmpty() || read != NetworkData.value(i))
            return false;
    }
    // Sent only when all three blocks match.
    Q_EMIT stationVerified();
    return true;
}

void NetworkModel::ProgressbarNetwork(bool readwrite, bool readsettings, unsigned SwVer) {
    const network::Layout l = network::layoutFor(SwVer);
    // readsettings chooses the URL block for a read and the server block for a write, matching
    // ReadNetwork and ProgramNetwork.
    const qint64 lastAddress = readsettings ? l.urlAddress : l.serverAddress;
    const qint64 lastLength = readsettings ? l.urlLength : l.serverLength;
    ctx_.com.ProgressEEPROMLength(SwVer, l.apnAddress, l.apnLength, readwrite);
    ctx_.com.ProgressEEPROMLength(SwVer, l.portAddress, l.portLength, readwrite);
    ctx_.com.ProgressEEPROMLength(SwVer, lastAddress, lastLength, readwrite);
}

Outcome NetworkModel::program(FlowObserver& observer) {
    ProgramPlan plan;
    plan.page = QStringLiteral("network");
    plan.proposed = [this](IniDocument& out) { addComparable(out, *this); };
    plan.store = &memData_;
    plan.progress = [this](bool read, bool settings, unsigned sw) { ProgressbarNetwork(read, settings, sw); };
    plan.fromUI = [this](unsigned sw) { return MemDataFromUI(sw); };
    plan.toStation = [this](QStringList& data, unsigned sw) { MemDataToStation(data, sw); };
    // The data are hex text, one entry per block; each is decoded and laid over the image at its
    // block's address.
    plan.written = [](const QStringList& data, unsigned sw, StationImage& image) {
        const network::Layout l = network::layoutFor(sw);
        const qint64 blocks[] = {l.apnAddress, l.portAddress, l.serverAddress};
        for (int i = 0; i < 3; ++i)
            image::overlay(image, blocks[i], QByteArray::fromHex(data.value(i).toLatin1()));
    };
    plan.program = [this](QStringList& data, unsigned sw) { return ProgramNetwork(data, sw); };
    plan.verify = [this](QStringList& data, unsigned sw) { return VerifyStation(data, sw); };
    plan.programError = kProgramError;
    plan.verifyError = kVerifyError;
    // The station's network into the store; the network being edited stays as it is.
    plan.source = &source_;
    // On a failed read the error text is set and the store keeps its former values.
    plan.readStore = [this](unsigned sw, const QString&, QString* errorText) {
        QStringList data;
        if (!ReadNetwork(data, sw)) {
            *errorText = kReadError;
            return false;
        }
        MemDataFromStation(data, sw);
        // An untouched page shows what was read, so that what is written back is the station's own network.
        if (!edited_)
            MemDataToUI();
        return true;
    };
    return runProgram(ctx_, plan, observer);
}

// Unlike program's readStore, toUI always calls MemDataToUI, so a read replaces what was being
// edited.
PageRead NetworkModel::reader() {
    PageRead r;
    r.name = QStringLiteral("Network");
    r.errorText = kReadError;
    r.progress = [this](unsigned sw) { ProgressbarNetwork(true, true, sw); };
    r.read = [this](PageRead& self, unsigned sw) { return ReadNetwork(self.StationData, sw); };
    r.tracksSource = true;
    r.fromStation = [this](PageRead& self, unsigned sw) {
        MemDataFromStation(self.StationData, sw);
        // Records the serial of the station the store was filled from.
        source_ = StoreSource::station(self.serial);
    };
    r.toUI = [this](unsigned) { MemDataToUI(); };
    return r;
}

// Fills the store with the default network, each value taken from the [Tool] settings when set
// there, with empty user and password.
void NetworkModel::Nwk_Default_Button_OnClick() {
    clearStatus();
    const QString tool = QStringLiteral("Tool");
    memData_.WriteString(
        kSection, kName,
        ctx_.settings.value(tool, QStringLiteral("default_network_name"), kDefaultNetworkName));
    memData_.WriteString(kSection, kApnName,
                         ctx_.settings.value(tool, QStringLiteral("default_apn"), kDefaultApn));
    memData_.WriteString(kSection, kUser, QString());
    memData_.WriteString(kSection, kPass, QString());
    memData_.WriteString(kSection, kOcpp, network::kNewNetworkOcpp);
    memData_.WriteString(kSection, kPortModem, network::kNewNetworkPort);
    memData_.WriteString(
        kSection, kUrl,
        QStringLiteral("ws://") +
            ctx_.settings.value(tool, QStringLiteral("default_backoffice_host"), kDefaultHost) +
            QStringLiteral("/ocpp/"));
    // The store now counts as read, so changed() and saveProblems compare against these defaults.
    read_ = true;
    source_ = StoreSource::loaded();
    MemDataToUI();
}

void NetworkModel::ConFileToNetwork(const IniDocument& ConfigFile, bool old_tool) {
    QString ocpp;
    // Current files keep everything in the Network section; older ones spread it over the APN and
    // Server sections, with the APN name under the Name key.
    if (!old_tool) {
        const QString name = ConfigFile.ReadString(kSection, kName, QString());
        shown_.name = name;
        shown_.apnName = ConfigFile.ReadString(kSection, kApnName, QString());
        // The choice moves only to a known network; select changes no shown values.
        const int index = choices().indexOf(name);
        if (index >= 0 && index + 1 < choices().size())
            select(index);
        shown_.user = ConfigFile.ReadString(kSection, kUser, QString());
        shown_.pass = ConfigFile.ReadString(kSection, kPass, QString());
        shown_.portModem = ConfigFile.ReadString(kSection, kPortModem, QString());
        shown_.url = ConfigFile.ReadString(kSection, kUrl, QString());
        ocpp = ConfigFile.ReadString(kSection, kOcpp, network::kDefaultOcpp);
    } else {
        const QString apn = QStringLiteral("APN");
        const QString server = QStringLiteral("Server");
        shown_.apnName = ConfigFile.ReadString(apn, kName, QString());
        shown_.user = ConfigFile.ReadString(apn, kUser, QString());
        shown_.pass = ConfigFile.ReadString(apn, kPass, QString());
        shown_.portModem = ConfigFile.ReadString(server, kPortModem, QString());
        shown_.url = ConfigFile.ReadString(server, kUrl, QString());
        const QString old = ConfigFile.ReadString(server, kOcpp, QString());
        // Old OCPP names gain " SOAP": "1.5" becomes "1.5 SOAP", and "1.6s" becomes "1.6 SOAP".
        // The old format leaves the shown name as it was.
        ocpp = old == QLatin1String("1.6s") ? QStringLiteral("1.6 SOAP") : old + QStringLiteral(" SOAP");
    }
    // The version's name without regard to case; one the page does not offer shows as the first.
    const QStringList versions = ocppVersions();
    const auto it = std::find_if(versions.begin(), versions.end(), [&ocpp](const QString& v) {
        return v.compare(ocpp, Qt::CaseInsensitive) == 0;
    });
    // Takes the offered spelling: a name that differs only in case is shown as the page lists it.
    shown_.ocpp = it == versions.end() ? versions.constFirst() : *it;
    Q_EMIT valuesChanged();
}

// Checks what networkSection would write; OCPP is not checked here.
Problems NetworkModel::saveProblems() {
    // A file needs one line of text per value, and the APN name, modem port and URL; those the station
    // holds erased (read empty and still empty) are not programmed and saved as they are.
    const struct {
        Field field;
        QString text;
        bool needed;
    } checks[] = {{Field::Name, shown_.name, false},
                  {Field::ApnName, shown_.apnName, true},
                  {Field::User, shown_.userAdjustable ? QString() : shown_.user, false},
                  {Field::Pass, shown_.passAdjustable ? QString() : shown_.pass, false},
                  {Field::PortModem, shown_.portModem, true},
                  {Field::Url, shown_.url, true}};
    std::vector<network::FieldProblem> found;
    Problems problems;
    for (const auto& c : checks) {
        QString reason = network::checkText(c.field, c.text);
        // Without the read_ term an unread store would exempt every empty field, since changed()
        // is then always false.
        if (reason.isEmpty() && c.needed && c.text.isEmpty() && !(read_ && !changed(c.field)))
            reason = QStringLiteral("must not be empty");
        if (reason.isEmpty())
            continue;
        found.push_back({c.field, reason});
        // A password is shown as as many asterisks as it has characters.
        const QString shown = c.field == Field::Pass ? QString(c.text.size(), QLatin1Char('*')) : c.text;
        problems.push_back({network::caption(c.field), shown, reason});
    }
    if (!found.empty())
        Q_EMIT invalidValues(found);
    return problems;
}

// Captions of required fields that the station held empty and that are still empty, in the order
// APN name, modem port, URL.
QStringList NetworkModel::notProgrammed() const {
    QStringList fields;
    for (const Field f : {Field::ApnName, Field::PortModem, Field::Url}) {
        if (read_ && valueOf(shown_, f).isEmpty() && !changed(f))
            fields << network::caption(f);
    }
    return fields;
}

bool NetworkModel::NetworkToConFile(IniDocument& ConfigFile, Problems* problems) {
    const Problems found = saveProblems();
    // The problems are handed back even when there are none; the section is written only then.
    if (problems)
        *problems = found;
    if (!found.empty())
        return false;
    networkSection(ConfigFile);
    return true;
}

void NetworkModel::networkSection(IniDocument& ConfigFile) const {
    // An adjustable user or password is the station's own business: the file leaves it empty.
    ConfigFile.WriteString(kSection, kName, shown_.name);
    ConfigFile.WriteString(kSection, kApnName, shown_.apnName);
    ConfigFile.WriteString(kSection, kUser, shown_.userAdjustable ? QString() : shown_.user);
    ConfigFile.WriteString(kSection, kPass, shown_.passAdjustable ? QString() : shown_.pass);
    ConfigFile.WriteString(kSection, kOcpp, shown_.ocpp);
    ConfigFile.WriteString(kSection, kPortModem, shown_.portModem);
    ConfigFile.WriteString(kSection, kUrl, shown_.url);
}

// ---------------------------------------------------------------- network file and choice

bool NetworkModel::loadNetworkFile() {
    // The file's folder and name both come from the kSettingsSection setting.
    return loadNetworkFile(
        QDir(ctx_.settings.get_path(kSettingsSection)).filePath(ctx_.settings.get_name(kSettingsSection)));
}

bool NetworkModel::loadNetworkFile(const QString& path) {
    // Kept even when loading fails, so later changes are made to this path.
    fnNetworkFile = path;
    network::LoadResult result;
    fileError_.clear();
    const bool loaded = network::loadNetworkFile(fnNetworkFile, &result, &fileError_);
    // On failure the result stays reset, so the list is left with only the sentinel.
    if (!loaded)
        ctx_.prompter.error(fileError_);
    fileRejected_ = result.rejected;
    // Empty for a missing or rejected file.
    fnNetworkData = result.lines;
    refresh();
    return loaded;
}

QStringList NetworkModel::networks() const {
    QStringList lines = fnNetworkData;
    lines.removeAll(network::kSentinelLine);
    return lines;
}

// Names in the sorted file order, then "add a network", so index i here is index i in
// fnNetworkData. With duplicate names, indexOf finds the first.
QStringList NetworkModel::choices() const {
    QStringList names;
    for (qsizetype i = 0; i + 1 < fnNetworkData.size(); ++i)
        names << network::fromLine(fnNetworkData[i]).name;
    names << kAddANetwork;
    return names;
}

// Not bounds-checked: -1 means no choice.
void NetworkModel::select(int index) {
    selected_ = index;
    Q_EMIT selectionChanged();
}

void NetworkModel::refresh() {
    // Any sentinel is removed before sorting so that exactly one ends the list.
    fnNetworkData.removeAll(network::kSentinelLine);
    network::sortLines(fnNetworkData);
    fnNetworkData << network::kSentinelLine;
    // Each reload or change leaves nothing chosen until a caller selects again.
    selected_ = -1;
    Q_EMIT listChanged();
}

bool NetworkModel::commit(const network::ListChange& change, const QString& select) {
    network::UpdateResult result;
    fileError_.clear();
    const bool saved = network::updateNetworkFile(fnNetworkFile, change, &result, &fileError_);
    // Warned about whether or not the change was saved: the copy has already been made.
    if (!result.keptAs.isEmpty())
        ctx_.prompter.warning(network::keptText(fnNetworkFile, result.keptAs));
    // A lock, read or write failure leaves the list as it was.
    if (!saved && result.refusal.isEmpty()) {
        ctx_.prompter.error(fileError_);
        return false;
    }
    // What the file holds now, with what others saved meanwhile.
    fnNetworkData = result.lines;
    refresh();
    // A declined change still shows what the file holds, then says why.
    if (!saved) {
        ctx_.prompter.error(result.refusal);
        return false;
    }
    fileRejected_ = false;
    // A null name leaves nothing chosen; a name not found gives indexOf's -1.
    if (!select.isNull())
        this->select(static_cast<int>(choices().indexOf(select)));
    return true;
}

// Only real networks are chosen, and they are shown without checking their values, unlike
// LoadNetworkInfo.
bool NetworkModel::selectNetwork(const QString& name) {
    const QStringList items = choices();
    const int index = static_cast<int>(items.indexOf(name));
    if (index < 0 || index + 1 >= items.size())
        return false;
    select(index);
    showNetworkAt(index);
    return true;
}

NetworkModel::Choice NetworkModel::chooseNetwork(const QString& name) {
    const QStringList items = choices();
    const int index = static_cast<int>(items.indexOf(name));
    if (index < 0 || index + 1 >= items.size())
        return Choice::Missing;
    return LoadNetworkInfo(index) ? Choice::Usable : Choice::Refused;
}

bool NetworkModel::LoadNetworkInfo(int index) {
    if (index < 0 || index >= fnNetworkData.size())
        return false;
    // Selected and shown before the check, so a refused network is on the page while the error is
    // given.
    select(index);
    showNetworkAt(index);
    // The sentinel has nothing to check.
    if (index + 1 == fnNetworkData.size())
        return true;
    // A file made by hand or by another tool may hold what no editor or station field takes; shown whole and
    // refused here, never cut to fit.
    const NetworkLine line = network::fromLine(fnNetworkData[index]);
    // Checked against the widest layout, not one station version.
    const auto problems = network::checkValues(network::valuesOf(line), network::widestLayout());
    if (problems.empty())
        return true;
    Q_EMIT invalidValues(problems);
    ctx_.prompter.error(kUnusableText.arg(line.name, network::describe(problems)));
    return false;
}

void NetworkModel::showNetworkAt(int index) {
    if (index < 0 || index >= fnNetworkData.size())
        return;
    // The sentinel line parses to empty texts with both flags false.
    NetworkLine line = network::fromLine(fnNetworkData[index]);
    if (index + 1 == fnNetworkData.size()) {
        // "add a network": the hidden port and OCPP values start where the Default button puts them, or no
        // new network could ever be programmed.
        line.portModem = network::kNewNetworkPort;
        line.ocpp = network::kNewNetworkOcpp;
    }
    showNetwork(line);
}

bool NetworkModel::checkForFile() {
    // The widest layout, since a saved network may later go to any station version.
    const auto problems = network::checkValues(network::valuesOf(shown_), network::widestLayout());
    if (problems.empty())
        return true;
    Q_EMIT invalidValues(problems);
    ctx_.prompter.error(kNotSavedText.arg(network::describe(problems)));
    return false;
}

void NetworkModel::clearStatus() {
    ctx_.main.hideInfoLabel();
    Q_EMIT statusCleared();
}

void NetworkModel::New() {
    // Chooses "add a network" but leaves the shown values as they are.
    select(static_cast<int>(fnNetworkData.size()) - 1);
}

bool NetworkModel::Add() {
    clearStatus();
    if (!checkForFile())
        return false;
    // The questions are about the networks shown; the answers are then applied to what the file holds.
    const QString name = shown_.name;
    QStringList shown = networks();
    bool overwrite = false;
    const QStringList items = choices();
    // Case-sensitive, as the check inside the change is.
    const int existing = static_cast<int>(items.indexOf(name));
    if (existing >= 0 && existing + 1 < items.size()) {
        if (!ctx_.prompter.confirm(
                QStringLiteral("A network with the name: \"%1\" already exists.\r\nOverwrite the "
                               "existing network?")
                    .arg(name)))
            return false;
        overwrite = true;
        // Removed so the search for the same settings below does not find the network being
        // overwritten.
        shown.removeAt(existing);
    }
    const QString line = network::toLine(shown_);
    const QString settings = network::withoutName(line);
    QString renamed;
    for (const QString& other : shown) {
        // Only the first network with the same settings is asked about; the loop ends whatever the
        // answer.
        if (network::withoutName(other).compare(settings, Qt::CaseInsensitive) == 0) {
            const QString oldName = network::nameOf(other);
            if (ctx_.prompter.confirm(
                    QStringLiteral("\"%1\" has the same network configuration.\r\nRename \"%1\" to "
                                   "\"%2\"?")
                        .arg(oldName, name)))
                renamed = other;
            break;
        }
    }
    return commit(
        [&](QStringList& lines, QString* refusal) {
            const auto named = [&name](const QString& l) { return network::nameOf(l) == name; };
            // Another program added this name after the question; a confirmed overwrite replaces
            // it.
            if (!overwrite && std::any_of(lines.cbegin(), lines.cend(), named)) {
                *refusal = kNameTakenText.arg(name);
                return false;
            }
            lines.removeIf(named);
            if (!renamed.isEmpty())
                lines.removeOne(renamed);
            lines << line;
            return true;
        },
        name);
}

bool NetworkModel::Adjust() {
    // -1 means no choice; the sentinel's index means the user is adding.
    const int chosen = selected_;
    if (chosen < 0)
        return false;
    if (chosen + 1 == fnNetworkData.size())
        return Add();
    clearStatus();
    if (!checkForFile())
        return false;
    const QString old = fnNetworkData.value(chosen);
    const QString line = network::toLine(shown_);
    return commit(
        [&](QStringList& lines, QString*) {
            // Matches the old line's exact text; when the file no longer holds it, nothing is
            // removed and the new line is still added.
            lines.removeOne(old);
            lines << line;
            return true;
        },
        shown_.name);
}

bool NetworkModel::Remove() {
    const int chosen = selected_;
    // The status is cleared even when there is nothing to remove.
    clearStatus();
    if (chosen < 0 || chosen + 1 >= fnNetworkData.size())
        return false;
    const QString old = fnNetworkData.value(chosen);
    // A null name: after removal nothing is chosen.
    return commit(
        [&](QStringList& lines, QString*) {
            lines.removeOne(old);
            return true;
        },
        QString());
}

void NetworkModel::Clear() {
    clearStatus();
    // Marked as edited, so a station read while programming does not put values back on the page.
    edited_ = true;
    select(-1);
    shown_.name.clear();
    shown_.apnName.clear();
    shown_.user.clear();
    shown_.pass.clear();
    shown_.url.clear();
    shown_.userAdjustable = false;
    shown_.passAdjustable = false;
    // The port and OCPP editors are hidden, so nobody could fill them again: they take the new network's
    // values.
    shown_.portModem = network::kNewNetworkPort;
    selectOcpp(network::kNewNetworkOcpp);
    Q_EMIT valuesChanged();
}

void NetworkModel::Browse() {
    FileChooser::Request request;
    request.title = QStringLiteral("Load network file");
    request.initialDir = ctx_.settings.get_path(kSettingsSection);
    request.filter = QStringLiteral("Kelvra Network file (*.dat)|*.dat");
    request.defaultExtension = QStringLiteral("dat");
    const auto chosen = ctx_.files.openFile(request);
    if (!chosen)
        return;
    QString path = *chosen;
    // Appends .dat unless the suffix already is dat in any case: "nets" becomes "nets.dat",
    // "nets.DAT" stays.
    if (QFileInfo(path).suffix().compare(QLatin1String("dat"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".dat");
    QString error;
    // When set_path fails, set_name is not tried.
    if (!ctx_.settings.set_path(kSettingsSection, path, &error) ||
        !ctx_.settings.set_name(kSettingsSection, path, &error))
        ctx_.prompter.error(error);  // the chosen file is used all the same; the next start uses the old one
    loadNetworkFile(path);
}

// ---------------------------------------------------------------- what a write would change

void addComparable(IniDocument& out, const NetworkModel& model) {
    // The same keys as the store, without the name; user and password are taken as shown, whatever
    // the adjustable flags.
    const QString section = QStringLiteral("Network");
    const network::NetworkLine& n = model.shownNetwork();
    const std::pair<const char*, QString> net[] = {{"apnName", n.apnName},     {"User", n.user},
                                                   {"Pass", n.pass},           {"OCPP", n.ocpp},
                                                   {"PortModem", n.portModem}, {"URL", n.url}};
    for (const auto& [key, value] : net)
        out.WriteString(section, QLatin1String(key), value);
}

}  // namespace sd
