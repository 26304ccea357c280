/*
 * Gives each edited page its display name, builds the Discard question that lists those pages, and
 * keeps a page's values so a later call can tell whether they were edited. keep() must run before
 * edited() can ever report no edits.
 */
#include "station/UnsavedEdits.h"

#include "platform/Prompter.h"

#include <algorithm>
#include <utility>

namespace sd {

QString editedPageName(EditedPage page) {
    static const char* const kNames[] = {"Station", "Configuration Keys", "Connectors",
                                         "Network", "ProgramCards",       "ProgramCards (whitelist)"};
    // The names are indexed by the enum's order, so they must keep the order of EditedPage.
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
    // Before any keep, or when the page now lists a different number of items, the whole page
    // counts as edited; an item the station holds never counts, even if it differs from what was
    // kept.
    if (!taken_ || qsizetype(items.size()) != kept_.size())
        return true;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].heldByStation && items[i].value != kept_[qsizetype(i)])
            return true;
    }
    return false;
}

}  // namespace sd
