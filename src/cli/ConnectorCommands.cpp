// Connector commands: the station's connector list as the Connectors model holds it (show), and the list
// edited by the model's list operations and programmed by its Program flow (program).
#include "cli/Commands.h"
#include "station/StationModel.h"

#include "link/Communicatie.h"
#include "station/ConnectorsModel.h"

#include <QJsonArray>

#include <vector>

namespace sd::cli {

namespace {

// The grid's columns as the command prints them; the cable lock column is the grid's check box.
struct ShownColumn {
    int gridColumn;
    const char* title;
    const char* key;
};
constexpr ShownColumn kShown[] = {
    {1, "Serial", "serial"},  {2, "Version", "version"}, {3, "Phase", "phase"},
    {4, "Meter", "meter"},    {5, "Relay", "relay"},     {6, "Cable lock", "cableLock"},
    {7, "Input 1", "input1"}, {8, "Input 2", "input2"},
};

QString shownText(const ConnectorsModel& model, int row, int column) {
    if (column != 6)
        return model.cellText(row, column);
    if (model.conList().GetItems(row).ConSerial == 0)
        return {};
    return model.cableLockShown(row) ? QStringLiteral("yes") : QStringLiteral("no");
}

QJsonArray gridJson(const ConnectorsModel& model) {
    QJsonArray rows;
    for (int row = 1; row < model.ConListCount(); ++row) {
        QJsonObject o{{QStringLiteral("position"), row}};
        for (const ShownColumn& c : kShown) {
            if (c.gridColumn == 6)
                o[QLatin1String(c.key)] = model.cableLockShown(row);
            else
                o[QLatin1String(c.key)] = model.cellText(row, c.gridColumn);
        }
        rows.append(o);
    }
    return rows;
}

QString gridText(const ConnectorsModel& model) {
    std::vector<QStringList> lines;
    QStringList header{QStringLiteral("#")};
    for (const ShownColumn& c : kShown)
        header << QLatin1String(c.title);
    lines.push_back(header);
    for (int row = 1; row < model.ConListCount(); ++row) {
        QStringList line{QString::number(row)};
        for (const ShownColumn& c : kShown)
            line << shownText(model, row, c.gridColumn);
        lines.push_back(line);
    }
    return alignedColumns(lines);
}

// The station's connector data into the model, as Read ChargeStation reads it.
void readConnectors(Context& c, ConnectorsModel& model) {
    Session& s = c.station();
    const unsigned sw = stationVersion(c);
    if (!ConnectorsModel::hasConnectorData(sw)) {
        c.prompter.error(
            QStringLiteral("The station's firmware (version %1) keeps no connector list the tool can "
                           "transfer; that needs firmware 256 or later.")
                .arg(sw));
        throw CommandFailed(kFailed);
    }
    QStringList data;
    QString error;
    bool read = false;
    {
        CliProgress progress(c.err);
        progress.setMaximum(model.ConListCount());
        s.com().setComProgressBar(&progress);
        model.Progressbarconnector(true, true, sw);
        read = model.ReadAll(data, sw, &error, [&progress] { progress.step(); });
        s.com().setComProgressBar(nullptr);
    }
    if (!read) {
        c.prompter.error(error);
        throw CommandFailed(kFailed);
    }
    storeRead(c, [&] { model.MemDataFromStation(data, sw); });
    // The serial the store was read from: what Program may write it back to.
    model.setSource(
        StoreSource::station(StationModel::serialOf(StationModel::ReadSerialRecord(s.com(), sw))));
    model.MemDataToUI();
}

struct Edit {
    enum class Kind { Add, Remove, Up, Down, Top, Bottom };
    Kind kind;
    int position = 0;  // 1..20; Add has none
};

std::vector<Edit> parseEdits(const QStringList& args) {
    static const std::pair<const char*, Edit::Kind> kWords[] = {
        {"remove", Edit::Kind::Remove}, {"up", Edit::Kind::Up},         {"down", Edit::Kind::Down},
        {"top", Edit::Kind::Top},       {"bottom", Edit::Kind::Bottom},
    };
    std::vector<Edit> edits;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& word = args[i];
        if (word == QLatin1String("add")) {
            edits.push_back({Edit::Kind::Add});
            continue;
        }
        const auto known = std::find_if(std::begin(kWords), std::end(kWords),
                                        [&word](const auto& w) { return word == QLatin1String(w.first); });
        if (known == std::end(kWords)) {
            throw UsageError(
                QStringLiteral("unknown edit \"%1\": use add, remove N, up N, down N, top N or bottom N")
                    .arg(word));
        }
        if (i + 1 >= args.size())
            throw UsageError(QStringLiteral("%1 needs the position N (1 to 20)").arg(word));
        const QByteArray what = QStringLiteral("the position of %1").arg(word).toLatin1();
        edits.push_back({known->second, int(parseNumber(args[++i], what.constData(), 1, 20))});
    }
    return edits;
}

// Applies one edit as its button does, on the position as the highlighted row. False when `add` finds no
// free position, which the button leaves unsaid but a script must learn.
bool apply(ConnectorsModel& model, const Edit& e) {
    if (e.kind != Edit::Kind::Add)
        model.setRowPosition(e.position);
    switch (e.kind) {
        case Edit::Kind::Add:
            return model.Add();
        case Edit::Kind::Remove:
            model.Remove();
            break;
        case Edit::Kind::Up:
            model.MoveUp();
            break;
        case Edit::Kind::Down:
            model.MoveDown();
            break;
        case Edit::Kind::Top:
            model.ToTop();
            break;
        case Edit::Kind::Bottom:
            model.ToBottom();
            break;
    }
    return true;
}

}  // namespace

int cmdConnectorsShow(Context& c) {
    ConnectorsModel& model = c.station().connectors();
    readConnectors(c, model);
    c.line(gridText(model));
    c.json[QStringLiteral("connectors")] = gridJson(model);
    return kOk;
}

int cmdConnectorsProgram(Context& c) {
    // Every edit is checked before the station is touched.
    const std::vector<Edit> edits = parseEdits(c.args());
    ConnectorsModel& model = c.station().connectors();
    readConnectors(c, model);
    // As the page's list buttons: the list is edited only while the station's keys say "Connector List: Yes".
    if (!edits.empty()) {
        readKeys(c, c.station().keys());
        if (!model.connectorListEditable()) {
            c.prompter.error(QStringLiteral(
                "The station's configuration key ConnectorList is 0 (\"Connector List: No\"): its "
                "connector list is not edited. Nothing was programmed."));
            return kFailed;
        }
    }
    for (const Edit& e : edits) {
        if (!apply(model, e)) {
            c.prompter.error(
                QStringLiteral("No position is free for \"add\": all 20 positions hold a ChargeBox. Nothing "
                               "was programmed."));
            return kFailed;
        }
    }
    return runPageProgram(
        c, [&model](FlowObserver& observer) { return model.program(observer); },
        [&] {
            c.line(gridText(model));
            c.json[QStringLiteral("connectors")] = gridJson(model);
        });
}

}  // namespace sd::cli
