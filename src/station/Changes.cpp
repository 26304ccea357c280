#include "station/Changes.h"

#include "station/ConfigurationKeysModel.h"
#include "station/ConnectorRecords.h"
#include "station/ConnectorsModel.h"
#include "station/NetworkModel.h"
#include "station/ProgramCardsModel.h"

#include <memory>

namespace sd {

namespace {

bool isSecret(const QString& section, const QString& key) {
    return section == QLatin1String("Network") &&
           key.compare(QLatin1String("Pass"), Qt::CaseInsensitive) == 0;
}

QString masked(const QString& value) {
    return value.isEmpty() || value == kNoValue ? value : QStringLiteral("********");
}

// a's entries, then those only b has (compared without regard to case, as the file's keys are).
QStringList united(QStringList a, const QStringList& b) {
    for (const QString& s : b) {
        if (!a.contains(s, Qt::CaseInsensitive))
            a << s;
    }
    return a;
}

}  // namespace

void addComparable(IniDocument& out, const NetworkModel& model) {
    const QString section = QStringLiteral("Network");
    const network::NetworkLine& n = model.shownNetwork();
    const std::pair<const char*, QString> net[] = {{"apnName", n.apnName},     {"User", n.user},
                                                   {"Pass", n.pass},           {"OCPP", n.ocpp},
                                                   {"PortModem", n.portModem}, {"URL", n.url}};
    for (const auto& [key, value] : net)
        out.WriteString(section, QLatin1String(key), value);
}

void addComparable(IniDocument& out, const ConfigurationKeysModel& model) {
    for (const auto& [key, value] : model.settingsSection())
        out.WriteString(QStringLiteral("Settings"), key, value);
}

void addComparable(IniDocument& out, const ConnectorsModel& model) {
    // The list as Program would store it, without touching the model's list or store.
    TConList list;
    for (int i = 0; i < list.Count(); ++i)
        list.SetItems(i, std::make_unique<TConItem>(model.conList().GetItems(i)));
    IniDocument store = model.memData();
    connectors::fromList(list, store, model.stationWide(), true, [] { return true; });
    const char* const carried[] = {"Serial",    "PhaseConnected", "kWhMeterAddress", "Relay32A",
                                   "CableLock", "Input1",         "Input2"};
    constexpr int kPositions = 20;
    for (int p = 1; p <= kPositions; ++p) {
        const QString section = QStringLiteral("Connector%1").arg(p);
        const bool available = store.ReadBool(section, QStringLiteral("Available"), false);
        out.WriteBool(section, QStringLiteral("Available"), available);
        if (!available)
            continue;
        for (const char* key : carried)
            out.WriteString(section, QLatin1String(key), store.ReadString(section, QLatin1String(key), {}));
    }
}

void addComparable(IniDocument& out, const ProgramCardsModel& model) {
    // Cells after the number: the card id, then what the station keeps with it.
    for (const QStringList& row : model.rows()) {
        if (row.size() > 2)
            out.WriteString(QStringLiteral("Whitelist"), row.at(1), row.mid(2).join(QStringLiteral(", ")));
    }
}

QString pageOfSection(const QString& section) {
    if (section == QLatin1String("Network"))
        return QStringLiteral("network");
    if (section == QLatin1String("Settings"))
        return QStringLiteral("keys");
    if (section == QLatin1String("Whitelist"))
        return QStringLiteral("whitelist");
    return QStringLiteral("connectors");
}

Changes compareValues(const IniDocument& station, const IniDocument& proposed) {
    Changes out;
    for (const QString& section : united(proposed.ReadSections(), station.ReadSections())) {
        for (const QString& key : united(proposed.ReadSection(section), station.ReadSection(section))) {
            const QString atStation =
                station.ValueExists(section, key) ? station.ReadString(section, key, {}) : kNoValue;
            const QString wanted =
                proposed.ValueExists(section, key) ? proposed.ReadString(section, key, {}) : kNoValue;
            if (atStation == wanted)
                continue;
            const bool secret = isSecret(section, key);
            out.push_back({pageOfSection(section), section, key, secret ? masked(atStation) : atStation,
                           secret ? masked(wanted) : wanted});
        }
    }
    return out;
}

QStringList describe(const Changes& changes) {
    QStringList lines;
    QString lastPage;
    for (const Change& c : changes) {
        if (c.page != lastPage)
            lines << c.page;
        lastPage = c.page;
        const QString name = c.page == QLatin1String("connectors") && !c.section.isEmpty()
                                 ? c.section + QLatin1Char(' ') + c.key
                                 : c.key;
        lines << QStringLiteral("  %1: %2 → %3").arg(name, c.station, c.proposed);
    }
    return lines;
}

}  // namespace sd
