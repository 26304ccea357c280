#include "station/UnsavedEdits.h"

#include "platform/Prompter.h"
#include "station/StationSet.h"

#include <algorithm>
#include <utility>

namespace sd {

QString editedPageName(EditedPage page) {
    static const char* const kNames[] = {"Station", "Configuration Keys", "Connectors",
                                         "Network", "ProgramCards",       "ProgramCards (whitelist)"};
    return QLatin1String(kNames[static_cast<std::size_t>(page)]);
}

QString discardEditsQuestion(const EditedPages& pages) {
    QString text = QStringLiteral("These pages hold edits that have not been programmed or saved:\r\n");
    for (EditedPage page : pages)
        text += QStringLiteral("\r\n    ") + editedPageName(page);
    return text + QStringLiteral("\r\n\r\nDiscard these edits?");
}

void EditBaseline::keep(const std::vector<EditedItem>& items) {
    kept_.clear();
    for (const EditedItem& item : items)
        kept_ << item.value;
    taken_ = true;
}

bool EditBaseline::edited(const std::vector<EditedItem>& items) const {
    if (!taken_ || qsizetype(items.size()) != kept_.size())
        return true;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].heldByStation && items[i].value != kept_[qsizetype(i)])
            return true;
    }
    return false;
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
