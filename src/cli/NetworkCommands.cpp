// Network commands: the network file (list, add, remove) and the station's network (program, show), run on
// the Network page's model.
#include "cli/Commands.h"
#include "station/StationModel.h"

#include "station/NetworkModel.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <map>

namespace sd::cli {

namespace {

const QString kNotProgrammed = QStringLiteral("(not programmed)");

// Values of an erased network block, by the keys of networkJson.
using Erased = QSet<QString>;

QJsonValue jsonValue(const QString& key, const QString& value, const Erased& erased) {
    return erased.contains(key) ? QJsonValue() : QJsonValue(value);
}

QJsonObject networkJson(const network::NetworkLine& n, const Erased& erased = {}) {
    return QJsonObject{
        {QStringLiteral("name"), n.name},
        {QStringLiteral("apn"), jsonValue(QStringLiteral("apn"), n.apnName, erased)},
        {QStringLiteral("user"), jsonValue(QStringLiteral("user"), n.user, erased)},
        {QStringLiteral("passwordSet"),
         erased.contains(QStringLiteral("pass")) ? QJsonValue() : QJsonValue(!n.pass.isEmpty())},
        {QStringLiteral("portModem"), jsonValue(QStringLiteral("portModem"), n.portModem, erased)},
        {QStringLiteral("ocpp"), jsonValue(QStringLiteral("ocpp"), n.ocpp, erased)},
        {QStringLiteral("url"), jsonValue(QStringLiteral("url"), n.url, erased)}};
}

// The password is a secret: never printed, only whether one is set.
QString networkText(const network::NetworkLine& n, const Erased& erased = {}) {
    const auto shown = [&erased](const char* key, const QString& value) {
        return erased.contains(QLatin1String(key)) ? kNotProgrammed : value;
    };
    return QStringLiteral(
               "%1\n  APN:      %2\n  User:     %3\n  Password: %4\n  Port:     %5\n  OCPP:     %6\n  URL:   "
               "   %7")
        .arg(n.name.isEmpty() ? QStringLiteral("(not a known network)") : n.name, shown("apn", n.apnName),
             shown("user", n.user), shown("pass", n.pass.isEmpty() ? QString() : QStringLiteral("********")),
             shown("portModem", n.portModem), shown("ocpp", n.ocpp), shown("url", n.url));
}

bool allErased(const QString& hexRecord) {
    return !hexRecord.isEmpty() &&
           std::all_of(hexRecord.begin(), hexRecord.end(), [](QChar c) { return c == QLatin1Char('F'); });
}

// Which values of the station's network are erased memory rather than settings: a whole record of 0xFF
// (records 0 APN block, 1 port block, 2 URL field), or a value made of nothing but 0xFF characters.
Erased erasedValues(const QStringList& records, const network::NetworkLine& n) {
    Erased erased;
    const std::pair<int, QStringList> byRecord[] = {
        {0, {QStringLiteral("apn"), QStringLiteral("user"), QStringLiteral("pass")}},
        {1, {QStringLiteral("portModem"), QStringLiteral("ocpp")}},
        {2, {QStringLiteral("url")}},
    };
    for (const auto& [index, keys] : byRecord) {
        if (allErased(records.value(index))) {
            for (const QString& key : keys)
                erased.insert(key);
        }
    }
    const auto erasedText = [](const QString& v) {
        return !v.isEmpty() && std::all_of(v.begin(), v.end(), [](QChar c) { return c.unicode() == 0xFF; });
    };
    const std::pair<const char*, const QString*> values[] = {
        {"apn", &n.apnName},         {"user", &n.user}, {"pass", &n.pass},
        {"portModem", &n.portModem}, {"ocpp", &n.ocpp}, {"url", &n.url},
    };
    for (const auto& [key, value] : values) {
        if (erasedText(*value))
            erased.insert(QLatin1String(key));
    }
    return erased;
}

}  // namespace

int cmdNetworkList(Context& c) {
    NetworkModel& model = c.files().network(true);
    if (model.fileRejected()) {
        c.prompter.error(network::failedCheckText(model.networkFile()));
        return kFailed;
    }
    QJsonArray list;
    for (const QString& line : model.networks()) {
        const network::NetworkLine n = network::fromLine(line);
        c.line(networkText(n));
        list.append(networkJson(n));
    }
    if (list.isEmpty())
        c.line(QStringLiteral("No networks in %1").arg(model.networkFile()));
    c.json[QStringLiteral("networkFile")] = model.networkFile();
    c.json[QStringLiteral("networks")] = list;
    return kOk;
}

int cmdNetworkAdd(Context& c) {
    network::NetworkLine n;
    n.name = c.arg(0);
    n.apnName = c.value(QStringLiteral("apn"));
    n.user = c.value(QStringLiteral("user"));
    n.pass = c.value(QStringLiteral("pass"));
    n.portModem = c.value(QStringLiteral("port"));
    n.ocpp = c.value(QStringLiteral("ocpp"));
    n.url = c.value(QStringLiteral("url"));
    if (n.apnName.isEmpty() || n.url.isEmpty())
        throw UsageError("network add needs --apn and --url");
    if (!network::ocppCode(n.ocpp))
        throw UsageError("--ocpp must be one of: 1.2 SOAP, 1.5 SOAP, 1.5+ SOAP, 1.6 JSON, 1.6 SOAP");
    // What the file, the editors or the widest station fields cannot hold is refused before the file is
    // touched, naming the option.
    static const std::map<network::Field, const char*> kOptionOf{
        {network::Field::Name, "NAME"},        {network::Field::ApnName, "--apn"},
        {network::Field::User, "--user"},      {network::Field::Pass, "--pass"},
        {network::Field::PortModem, "--port"}, {network::Field::Ocpp, "--ocpp"},
        {network::Field::Url, "--url"}};
    const auto problems = network::checkValues(network::valuesOf(n), network::widestLayout());
    if (!problems.empty()) {
        QStringList why;
        for (const auto& p : problems)
            why << QStringLiteral("%1 (%2) %3")
                       .arg(QLatin1String(kOptionOf.at(p.field)), network::caption(p.field), p.reason);
        throw UsageError(QStringLiteral("the network was not added: %1")
                             .arg(why.join(QStringLiteral("; ")))
                             .toStdString());
    }
    NetworkModel& model = c.files().network(true);
    model.New();
    model.showNetwork(n);
    QSet<QString> before;
    for (const QString& line : model.networks())
        before.insert(network::nameOf(line));
    if (!model.Add()) {
        if (!model.fileError().isEmpty())
            return kUsage;
        if (before.contains(n.name)) {
            c.prompter.error(QStringLiteral("The network \"%1\" was not added: %2 already holds a network of "
                                            "that name (--yes overwrites it).")
                                 .arg(n.name, model.networkFile()));
        } else {
            c.prompter.error(QStringLiteral("The network \"%1\" was not added.").arg(n.name));
        }
        return kFailed;
    }
    for (const QString& line : model.networks())
        before.remove(network::nameOf(line));
    for (const QString& name : std::as_const(before))
        c.line(QStringLiteral("Removed \"%1\": it has the same settings.").arg(name));
    c.line(QStringLiteral("Added \"%1\" to %2").arg(n.name, model.networkFile()));
    c.json[QStringLiteral("added")] = networkJson(n);
    return kOk;
}

namespace {
// Says that the file has no network of that name.
int noSuchNetwork(Context& c, NetworkModel& model, const QString& name) {
    c.prompter.error(
        QStringLiteral("There is no network named \"%1\" in %2.").arg(name, model.networkFile()));
    return kFailed;
}
}  // namespace

int cmdNetworkRemove(Context& c) {
    NetworkModel& model = c.files().network(true);
    // Remove takes the network as it is, whatever it holds.
    if (!model.selectNetwork(c.arg(0)))
        return noSuchNetwork(c, model, c.arg(0));
    if (!model.Remove())
        return kUsage;  // the file could not be written
    c.line(QStringLiteral("Removed \"%1\" from %2").arg(c.arg(0), model.networkFile()));
    return kOk;
}

int cmdNetworkProgram(Context& c) {
    NetworkModel& model = c.station().network(true);
    // Program takes the network as a choice in the chooser does.
    const NetworkModel::Choice choice = model.chooseNetwork(c.arg(0));
    if (choice == NetworkModel::Choice::Missing)
        return noSuchNetwork(c, model, c.arg(0));
    // The model has said what the file holds that no station field takes; nothing is sent.
    if (choice == NetworkModel::Choice::Refused)
        return kUsage;
    // The whole network comes from the network file the user named: it may go to any station.
    model.setSource(StoreSource::loaded());
    stationVersion(c);
    return runPageProgram(c, [&model](FlowObserver& o) { return model.program(o); });
}

int cmdNetworkShow(Context& c) {
    // Showing the station's network needs no network file but its names.
    NetworkModel& model = c.station().network(!c.options.networkFile.isEmpty());
    const unsigned sw = stationVersion(c);
    QStringList records;
    if (!model.ReadNetwork(records, sw)) {
        c.prompter.error(
            QStringLiteral("Could not read the network configuration from the ChargePoint.\r\n\r\nCheck "
                           "the connection."));
        return kFailed;
    }
    model.MemDataFromStation(records, sw);
    // The serial the store was read from: what Program may write it back to.
    model.setSource(
        StoreSource::station(StationModel::serialOf(StationModel::ReadSerialRecord(c.station().com(), sw))));
    model.MemDataToUI();
    const network::NetworkLine& n = model.shownNetwork();
    const Erased erased = erasedValues(records, n);
    c.line(networkText(n, erased));
    c.json[QStringLiteral("network")] = networkJson(n, erased);
    return kOk;
}

}  // namespace sd::cli
