// Configuration key commands: the keys as the Configuration Keys model holds them after a read (show), and
// keys set as a user types them into the page's editors, then programmed by the model's Program flow
// (program).
#include "cli/Commands.h"
#include "station/StationModel.h"

#include "link/Communicatie.h"
#include "station/ConfigurationKeysModel.h"
#include "station/SettingsRecords.h"

#include <QJsonValue>

#include <algorithm>
#include <vector>

namespace sd::cli {

void readKeys(Context& c, ConfigurationKeysModel& model) {
    Session& s = c.station();
    const unsigned sw = stationVersion(c);
    if (!settings::transfersKeys(sw)) {
        c.prompter.error(
            QStringLiteral("The station's firmware (version %1) keeps no configuration keys the tool can "
                           "transfer; that needs firmware %2 or later.")
                .arg(sw)
                .arg(settings::kTransferFromVersion));
        throw CommandFailed(kFailed);
    }
    QStringList data;
    bool read = false;
    {
        CliProgress progress(c.err);
        s.com().setComProgressBar(&progress);
        model.progressbarSettings(true, true, sw);
        read = model.ReadSettings(data, sw);
        s.com().setComProgressBar(nullptr);
    }
    if (!read) {
        c.prompter.error(ConfigurationKeysModel::readError());
        throw CommandFailed(kFailed);
    }
    storeRead(c, [&] { model.MemDataFromStation(data, sw); });
    // The serial the store was read from: what Program may write it back to.
    model.setSource(
        StoreSource::station(StationModel::serialOf(StationModel::ReadSerialRecord(s.com(), sw))));
    model.MemDataToUI();
    model.afterRead(sw);
}

namespace {

// As the page shows them; only files keep CarReconnectCharge inverted.
void report(Context& c, const ConfigurationKeysModel& model) {
    for (const auto& [key, value] : model.shownSection()) {
        c.line(key + QLatin1Char('=') + value.value_or(QStringLiteral("(not programmed)")));
        c.json[key] = value ? QJsonValue(*value) : QJsonValue();
    }
}

struct Setting {
    QString key;
    QString text;  // as the editor holds it
};

// Every KEY=VALUE is checked before the station is touched.
std::vector<Setting> parseSettings(const QStringList& args) {
    const QStringList keys = ConfigurationKeysModel::programmedKeys();
    std::vector<Setting> out;
    for (const QString& arg : args) {
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? arg : arg.left(eq);
        const auto known = std::find_if(keys.begin(), keys.end(), [&name](const QString& k) {
            return k.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (known == keys.end())
            throw UsageError(QStringLiteral("unknown key \"%1\": the keys Program writes are %2")
                                 .arg(name, keys.join(QStringLiteral(", "))));
        if (eq < 0)
            throw UsageError(QStringLiteral("%1 needs a value: %1=VALUE").arg(*known));
        if (std::any_of(out.begin(), out.end(), [&known](const Setting& s) { return s.key == *known; }))
            throw UsageError(QStringLiteral("%1 is given more than once").arg(*known));
        QString allowed;
        const auto text = ConfigurationKeysModel::editorText(*known, arg.mid(eq + 1), &allowed);
        if (!text)
            throw UsageError(
                QStringLiteral("%1 cannot take \"%2\": it takes %3").arg(*known, arg.mid(eq + 1), allowed));
        out.push_back({*known, *text});
    }
    return out;
}

}  // namespace

int cmdKeysShow(Context& c) {
    ConfigurationKeysModel& model = c.station().keys();
    readKeys(c, model);
    report(c, model);
    return kOk;
}

int cmdKeysProgram(Context& c) {
    const std::vector<Setting> settings = parseSettings(c.args());
    ConfigurationKeysModel& model = c.station().keys();
    readKeys(c, model);
    for (const Setting& s : settings)
        model.enterValue(s.key, s.text);
    return runPageProgram(c, [&model](FlowObserver& o) { return model.program(o); });
}

}  // namespace sd::cli
