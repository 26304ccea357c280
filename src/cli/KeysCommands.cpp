// Configuration key commands: the keys as the Configuration Keys page holds them after a read (show), and
// keys set as a user sets them in the page's editors, then programmed by the page's Program flow (program).
#include "cli/Commands.h"

#include "link/Communicatie.h"
#include "pages/ConfigurationKeys.h"
#include "station/SettingsRecords.h"

#include <QLabel>

#include <vector>

namespace sd::cli {

namespace {

// The station's keys into the page, as Read ChargeStation reads them.
void readKeys(Context& c, TFormConfigurationKeys& page) {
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
        page.progressbarSettings(true, true, sw);
        read = page.ReadSettings(data, sw);
        s.com().setComProgressBar(nullptr);
    }
    if (!read) {
        c.prompter.error(TFormConfigurationKeys::readError());
        throw CommandFailed(kFailed);
    }
    storeRead(c, [&] { page.MemDataFromStation(data, sw); });
    page.MemDataToUI();
    page.afterRead(sw);
}

void report(Context& c, const TFormConfigurationKeys& page) {
    for (const auto& [key, value] : page.settingsSection()) {
        c.line(key + QLatin1Char('=') + value);
        c.json[key] = value;
    }
}

struct Setting {
    QString key;
    QString text;  // as the editor takes it
};

// Every KEY=VALUE is checked before the station is touched.
std::vector<Setting> parseSettings(const QStringList& args) {
    if (args.isEmpty())
        throw UsageError(QStringLiteral("keys program needs at least one KEY=VALUE"));
    const QStringList keys = TFormConfigurationKeys::programmedKeys();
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
        QString allowed;
        const auto text = TFormConfigurationKeys::editorText(*known, arg.mid(eq + 1), &allowed);
        if (!text)
            throw UsageError(
                QStringLiteral("%1 cannot take \"%2\": it takes %3").arg(*known, arg.mid(eq + 1), allowed));
        out.push_back({*known, *text});
    }
    return out;
}

}  // namespace

int cmdKeysShow(Context& c) {
    TFormConfigurationKeys& page = c.station().keys();
    readKeys(c, page);
    report(c, page);
    return kOk;
}

int cmdKeysProgram(Context& c) {
    const std::vector<Setting> settings = parseSettings(c.args());
    TFormConfigurationKeys& page = c.station().keys();
    readKeys(c, page);
    for (const Setting& s : settings)
        page.enterValue(s.key, s.text);
    return runPageProgram(c, [&page](FlowObserver& o) { return page.Program(o); });
}

}  // namespace sd::cli
