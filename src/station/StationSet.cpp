#include "station/StationSet.h"

#include "link/Conversie.h"
#include "platform/AnsiText.h"
#include "platform/IniDocument.h"
#include "platform/Prompter.h"
#include "station/Changes.h"
#include "station/ConnectorRecords.h"
#include "station/SettingsRecords.h"

#include <QFileInfo>

namespace sd {

StationModels::StationModels(StationContext& ctx)
    : station(ctx), keys(ctx), connectors(ctx), network(ctx), cards(ctx) {
    keepEdits(kAllPages);
}

void StationModels::join() {
    if (joined_)
        return;
    joined_ = true;
    joinKeysAndConnectors(keys, connectors);
    QObject::connect(&cards, &ProgramCardsModel::backofficeChosen, &keys,
                     [this](bool yes) { keys.selectUseBackend(yes); });
    keepEdits(kAllPages);
}

// ---------------------------------------------------------------- the pages of one station

const EditedPages StationModels::kAllPages = {EditedPage::Station,      EditedPage::ConfigurationKeys,
                                              EditedPage::Connectors,   EditedPage::Network,
                                              EditedPage::ProgramCards, EditedPage::Whitelist};
const EditedPages StationModels::kConfigurationPages = {EditedPage::Station, EditedPage::ConfigurationKeys,
                                                        EditedPage::Connectors, EditedPage::Network,
                                                        EditedPage::ProgramCards};
const EditedPages StationModels::kReadPages = {EditedPage::Station, EditedPage::ConfigurationKeys,
                                               EditedPage::Connectors, EditedPage::Network};

std::vector<EditedItem> StationModels::editedItems(EditedPage page) const {
    std::vector<EditedItem> items;
    switch (page) {
        case EditedPage::Station:
            // The model travels only in files; the station holds the one it was read with.
            items.push_back(
                {station.modelText(), station.readFlag() && !station.changed(StationModel::kModel)});
            break;
        case EditedPage::ConfigurationKeys:
            for (const ConfigurationKeysModel::KeyRow& row : ConfigurationKeysModel::keyTable())
                items.push_back(
                    {keys.value(row.key), keys.settingsRead() && !keys.differsFromStore(row.key)});
            break;
        case EditedPage::Connectors:
            for (int row = 1; row < connectors.ConListCount(); ++row) {
                QStringList cells;
                for (int column = 1; column < ConnectorsModel::kColumns; ++column)
                    cells << connectors.cellText(row, column);
                items.push_back({cells.join(QLatin1Char('\t')),
                                 connectors.connectorRead() && !connectors.differsFromStore(row)});
            }
            break;
        case EditedPage::Network: {
            using network::Field;
            const network::NetworkLine& shown = network.shownNetwork();
            const std::pair<Field, QString> fields[] = {
                {Field::ApnName, shown.apnName},     {Field::User, shown.user}, {Field::Pass, shown.pass},
                {Field::PortModem, shown.portModem}, {Field::Ocpp, shown.ocpp}, {Field::Url, shown.url}};
            bool allHeld = network.readFlag();
            for (const auto& [field, value] : fields) {
                const bool held = network.readFlag() && !network.changed(field);
                allHeld = allHeld && held;
                items.push_back({value, held});
            }
            // The station keeps no name: a network whose values it holds is held under any name.
            items.push_back({shown.name, allHeld});
            break;
        }
        case EditedPage::ProgramCards:
            // "Report to BackOffice:" is the keys' "Use Backend:", counted there.
            items.push_back({QString::number(cards.usage()), false});
            for (int n = 1; n <= ProgramCardsModel::kCards; ++n)
                items.push_back({cards.card(n), false});
            break;
        case EditedPage::Whitelist:
            break;
    }
    return items;
}

EditedPages StationModels::unsavedEdits(const EditedPages& among) const {
    EditedPages out;
    for (EditedPage page : kAllPages) {
        if (std::find(among.begin(), among.end(), page) == among.end())
            continue;
        const bool edited = page == EditedPage::Whitelist
                                ? cards.whitelistEdited()
                                : kept_[std::size_t(page)].edited(editedItems(page));
        if (edited)
            out.push_back(page);
    }
    return out;
}

void StationModels::keepEdits(const EditedPages& pages) const {
    for (EditedPage page : pages) {
        if (page != EditedPage::Whitelist)
            kept_[std::size_t(page)].keep(editedItems(page));
    }
}

bool StationModels::mayDiscardEdits(Prompter& prompter, const EditedPages& among) const {
    const EditedPages pages = unsavedEdits(among);
    return pages.empty() || prompter.confirmDiscard(discardEditsQuestion(pages));
}

}  // namespace sd

namespace sd::config {

namespace {

const QString kChargeStation = QStringLiteral("ChargeStation");
const QString kModel = QStringLiteral("Model");
const QString kFile = QStringLiteral("File");
const QString kName = QStringLiteral("Name");
constexpr int kPositions = 20;
// Boxes from this version on carry an RF module; the file notes it for them only.
constexpr int kRfFromBoxVersion = 0x400;

void stepBar(ProgressBar* bar) {
    if (bar)
        bar->step();
}

// Section Connector<N> from the store, in the order and with the defaults of the file's layout.
void writeConnector(const IniDocument& store, int n, IniDocument& file) {
    const QString section = QStringLiteral("Connector%1").arg(n);
    file.WriteBool(section, QStringLiteral("Available"), true);
    file.WriteString(section, QStringLiteral("PhaseConnected"),
                     store.ReadString(section, QStringLiteral("PhaseConnected"), QStringLiteral("L1")));
    file.WriteString(section, QStringLiteral("Relay32A"),
                     store.ReadString(section, QStringLiteral("Relay32A"), QStringLiteral("16A")));
    file.WriteBool(section, QStringLiteral("CableLock"),
                   store.ReadBool(section, QStringLiteral("CableLock"), true));
    file.WriteString(section, QStringLiteral("Input1"),
                     store.ReadString(section, QStringLiteral("Input1"), QStringLiteral("0")));
    file.WriteString(section, QStringLiteral("Input2"),
                     store.ReadString(section, QStringLiteral("Input2"), QStringLiteral("0")));
    file.WriteInteger(section, QStringLiteral("kWhMeterAddress"),
                      store.ReadInteger(section, QStringLiteral("kWhMeterAddress"), 1));
    file.WriteBool(section, QStringLiteral("ProtectionRelay"),
                   store.ReadBool(section, QStringLiteral("ProtectionRelay"), false));
    const auto version =
        HexToInt(store.ReadString(section, QStringLiteral("Version"), QStringLiteral("0000")));
    // The store holds an RF type name here, which reads as no number: the file says 0, and nothing reads it.
    if (version >= kRfFromBoxVersion)
        file.WriteBool(section, QStringLiteral("RFCommunication"),
                       store.ReadBool(section, QStringLiteral("RFCommunicatie"), false));
    file.WriteString(section, QStringLiteral("CCID"),
                     store.ReadString(section, QStringLiteral("CCID"), QStringLiteral("No CCID")));
    file.WriteInteger(section, QStringLiteral("TripCurrentAC"),
                      store.ReadInteger(section, QStringLiteral("TripCurrentAC"), 0));
    file.WriteInteger(section, QStringLiteral("TripCurrentDC"),
                      store.ReadInteger(section, QStringLiteral("TripCurrentDC"), 0));
    file.WriteInteger(section, QStringLiteral("PulsenkWh"),
                      store.ReadInteger(section, QStringLiteral("PulsenkWh"), 1000));
}

}  // namespace

QString withConfigurationExtension(const QString& path) {
    return QFileInfo(path).suffix() == kExtension ? path : path + QLatin1Char('.') + kExtension;
}

namespace {

// The sections after the checks: Network, Settings, ProgramCards and the available connectors from the
// Connectors page's store.
void writeSections(StationModels& models, IniDocument& out) {
    const bool keysTransferred = !models.readFirmware || settings::transfersKeys(*models.readFirmware);
    const bool listTransferred =
        !models.readFirmware || ConnectorsModel::hasConnectorData(*models.readFirmware);
    models.network.networkSection(out);
    if (keysTransferred) {
        for (const auto& [key, text] : models.keys.settingsSection())
            out.WriteString(QStringLiteral("Settings"), key, text);
    }
    models.cards.ProgCardsToConFile(out);
    if (!listTransferred)
        return;
    const IniDocument& store = models.connectors.memData();
    for (int n = 1; n <= kPositions; ++n) {
        if (store.ReadBool(QStringLiteral("Connector%1").arg(n), QStringLiteral("Available"), false))
            writeConnector(store, n, out);
    }
}

}  // namespace

bool assemble(StationModels& models, IniDocument* file, QString* why) {
    // Every check runs, so that every failing control is marked at once.
    Problems problems = models.station.checkModel();
    IniDocument checked;
    Problems network, keys;
    models.network.NetworkToConFile(checked, &network);
    models.keys.SettingsToConFile(checked, &keys);
    problems.insert(problems.end(), network.begin(), network.end());
    problems.insert(problems.end(), keys.begin(), keys.end());
    if (!problems.empty()) {
        if (why)
            *why = describe(problems).join(QStringLiteral("\r\n"));
        return false;
    }
    models.connectors.MemDataFromUI(true);
    IniDocument out;
    writeSections(models, out);
    *file = out;
    return true;
}

IniDocument assembleAsRead(StationModels& models) {
    IniDocument out;
    writeSections(models, out);
    return out;
}

QString notProgrammedWarning(const StationModels& models) {
    QStringList lines;
    if (models.station.modelNotProgrammed())
        lines << QStringLiteral("Station: Model");
    const QStringList network = models.network.notProgrammed();
    if (!network.isEmpty())
        lines << QStringLiteral("Network: ") + network.join(QStringLiteral(", "));
    const QStringList keys = models.keys.notProgrammedKeys();
    if (!keys.isEmpty() && (!models.readFirmware || settings::transfersKeys(*models.readFirmware)))
        lines << QStringLiteral("Configuration keys: ") + keys.join(QStringLiteral(", "));
    if (lines.isEmpty())
        return {};
    return QStringLiteral("These values are not programmed at the station; the file keeps them so:\r\n\r\n") +
           lines.join(QStringLiteral("\r\n"));
}

void complete(const StationModels& models, IniDocument* file, const QString& fileName) {
    // Section File comes before ChargeStation in the file; seal() completes it once the model is in.
    file->WriteString(kFile, kName, fileName);
    file->WriteString(kChargeStation, kModel, models.station.modelText());
    seal(*file, fileName);
}

bool writeConfiguration(const StationModels& models, IniDocument* file, const QString& path, QString* error) {
    complete(models, file, QFileInfo(path).fileName());
    if (!file->saveToFile(path, error))
        return false;
    models.keepEdits(StationModels::kConfigurationPages);
    return true;
}

OpenResult checkConfiguration(Prompter& prompter, const QString& path, const std::function<void()>& step) {
    const auto stepped = [&step] {
        if (step)
            step();
    };
    OpenResult r;
    QString error;
    QStringList lines;
    if (!loadLines(path, &lines, &error)) {
        prompter.error(QStringLiteral("The file %1 cannot be read.\r\n\r\n%2").arg(path, error));
        return r;
    }
    if (const QString repeated = whyRepeated(lines); !repeated.isEmpty()) {
        prompter.error(
            kNotLegalText +
            QStringLiteral("\r\n\r\n%1 was refused: %2.").arg(QFileInfo(path).fileName(), repeated));
        return r;
    }
    r.file.SetStrings(lines);
    stepped();
    r.oldLayout = isOldLayout(r.file);
    if (r.oldLayout && !prompter.confirm(kOldLayoutQuestion)) {
        r.file.Clear();
        r.result = Opened::Declined;
        return r;
    }
    const Verdict verdict = checkOpened(r.file, QFileInfo(path).fileName());
    if (verdict == Verdict::Resealed) {
        r.resealed = true;
        // Sealed once on disk, so that the next opening finds the right code.
        if (!r.file.saveToFile(path, &error))
            prompter.warning(
                QStringLiteral("The file %1 could not be sealed on disk.\r\n\r\n%2").arg(path, error));
    }
    stepped();
    if (verdict == Verdict::NotLegal) {
        // The given text, then which check failed.
        const QString fileName = QFileInfo(path).fileName();
        prompter.error(
            kNotLegalText +
            QStringLiteral("\r\n\r\n%1 was refused: %2.").arg(fileName, whyNotLegal(r.file, fileName)));
        r.file.Clear();
        return r;
    }
    r.result = Opened::Loaded;
    return r;
}

namespace {

// Values of section Network that its editors would not show as they are: a text no network file or station
// holds, or an OCPP version the page does not know (which would turn into another one unseen).
QString networkProblem(const StationModels& models, const IniDocument& file) {
    const struct {
        const char* key;
        network::Field field;
    } texts[] = {{"Name", network::Field::Name},           {"apnName", network::Field::ApnName},
                 {"User", network::Field::User},           {"Pass", network::Field::Pass},
                 {"PortModem", network::Field::PortModem}, {"URL", network::Field::Url}};
    const QString section = QStringLiteral("Network");
    const auto refused = [&section, &file](const QString& key, const QString& reason) {
        return QStringLiteral(
                   "Section %1 of the configuration file holds %2=%3, which %4.\r\n\r\nNothing was "
                   "loaded from the file.")
            .arg(section, key, file.ReadString(section, key, {}), reason);
    };
    for (const auto& t : texts) {
        const QString key = QLatin1String(t.key);
        const QString reason = network::checkText(t.field, file.ReadString(section, key, {}));
        if (!reason.isEmpty())
            return refused(key, reason);
    }
    const QString ocpp = file.ReadString(section, QStringLiteral("OCPP"), {});
    if (!ocpp.isEmpty() && !models.network.offersOcpp(ocpp))
        return refused(QStringLiteral("OCPP"), QStringLiteral("is not an OCPP version of the Network page"));
    return {};
}

}  // namespace

bool distribute(StationModels& models, Prompter& prompter, const IniDocument& file, bool oldLayout) {
    QString error;
    if (!oldLayout) {
        error = networkProblem(models, file);
        if (!error.isEmpty()) {
            prompter.error(error);
            return false;
        }
    }
    // The keys and cards refuse a value their editors cannot hold before they change anything; the keys are
    // put back when the cards refuse, so that a refused file leaves every page as it was.
    IniDocument keysBefore;
    for (const auto& [key, value] : models.keys.settingsSection())
        keysBefore.WriteString(QStringLiteral("Settings"), key, value);
    if (!models.keys.ConFileToSettings(file, oldLayout, &error)) {
        prompter.error(error);
        return false;
    }
    if (!models.cards.ConFileToProgCards(file, oldLayout, &error)) {
        models.keys.ConFileToSettings(keysBefore, false);
        prompter.error(error);
        return false;
    }
    // The program-card choice sets "Use Backend:" as it is loaded; a file's own UseBackend is what was saved,
    // so it has the last word, or the file would not open as it was saved.
    const QString settings = QStringLiteral("Settings"), useBackend = QStringLiteral("UseBackend");
    if (file.ValueExists(settings, useBackend))
        models.keys.selectUseBackend(file.ReadBool(settings, useBackend, true));
    models.station.setModelText(file.ReadString(kChargeStation, kModel, QString()));
    models.network.ConFileToNetwork(file, oldLayout);
    models.connectors.ConFileToConnectors(file, oldLayout);
    models.keys.Set_LedIdleState_ComboBox_OnChange();
    models.readFirmware.reset();
    // The user chose this file: its pages may be written to any station.
    models.keys.setSource(StoreSource::loaded());
    models.network.setSource(StoreSource::loaded());
    models.connectors.setSource(StoreSource::loaded());
    models.keepEdits(StationModels::kConfigurationPages);
    return true;
}

OpenResult openConfiguration(StationModels& models, Prompter& prompter, const QString& path,
                             IniDocument* configFile, const std::function<void()>& step) {
    configFile->Clear();
    OpenResult r = checkConfiguration(prompter, path, step);
    if (r.result != Opened::Loaded)
        return r;
    if (!distribute(models, prompter, r.file, r.oldLayout)) {
        r.result = Opened::Refused;
        return r;
    }
    if (step)
        step();
    *configFile = r.file;
    return r;
}

bool applyDefault(StationModels& models, Prompter& prompter, IniDocument* configFile, ProgressBar* bar) {
    IniDocument file;
    switch (openDefaultFile(&file)) {
        case DefaultFile::Missing:
            configFile->Clear();
            prompter.error(kDefaultMissingText);
            return false;
        case DefaultFile::NotLegal:
            configFile->Clear();
            prompter.error(kDefaultNotLegalText);
            return false;
        case DefaultFile::Accepted:
            break;
    }
    *configFile = file;
    models.readFirmware.reset();
    const int sections = int(file.ReadSections().size());
    if (bar) {
        bar->setMaximum(sections + 8);
        // The code was computed over every section, and the file sealed where it carried the marker.
        bar->setPosition(sections + 1);
    }
    stepBar(bar);
    models.station.setModelText(file.ReadString(kChargeStation, kModel, QString()));
    stepBar(bar);
    models.network.Nwk_Default_Button_OnClick();
    stepBar(bar);
    // The default's keys and network may be written to any station (the connector list is not in it).
    if (models.keys.Set_Default_Button_OnClick())
        models.keys.setSource(StoreSource::loaded());
    stepBar(bar);
    models.cards.Default();
    stepBar(bar);
    stepBar(bar);
    models.connectors.MemDataToUI();
    stepBar(bar);
    models.keys.Set_LedIdleState_ComboBox_OnChange();
    models.keepEdits(StationModels::kConfigurationPages);
    return true;
}

IniDocument comparable(const StationModels& models, const QStringList& pages) {
    IniDocument out;
    if (pages.contains(QLatin1String("network")))
        addComparable(out, models.network);
    if (pages.contains(QLatin1String("keys")))
        addComparable(out, models.keys);
    if (pages.contains(QLatin1String("connectors")))
        addComparable(out, models.connectors);
    if (pages.contains(QLatin1String("whitelist")))
        addComparable(out, models.cards);
    return out;
}

ReadPlan readPlan(StationModels& models) {
    ReadPlan plan;
    plan.pages.push_back(models.station.reader());
    // Converted only when the whole read succeeded.
    plan.pages.back().fromStation = [&models, convert = plan.pages.back().fromStation](PageRead& self,
                                                                                       unsigned sw) {
        convert(self, sw);
        models.readFirmware = sw;
    };
    plan.pages.push_back(models.keys.reader());
    plan.pages.push_back(models.network.reader());
    plan.pages.push_back(models.connectors.reader());
    // The connector list is converted first and its controls refreshed after the Station and keys pages'.
    plan.conversionOrder = {3, 0, 1, 2};
    plan.refreshOrder = {0, 1, 3, 2};
    // What the pages do once their controls are refreshed, in every case; the main window adds its own.
    plan.atFinish = [&models](unsigned sw) {
        models.keys.afterRead(sw);
        // A failed read showed the stores again, so whatever the pages show now came from the station.
        models.keepEdits(StationModels::kReadPages);
    };
    return plan;
}

}  // namespace sd::config
