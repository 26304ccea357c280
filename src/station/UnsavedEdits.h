// Edits the user would lose: values that differ from those last read, programmed, saved, opened or set by
// Default, unless the station holds them as they are now. The pages' models list their values as items; the
// main window and the pages ask with the question below before an action replaces them. No widgets here.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace sd {

// The parts of the tool whose edits are kept apart: the five pages and the whitelist, which Save does not
// write.
enum class EditedPage { Station, ConfigurationKeys, Connectors, Network, ProgramCards, Whitelist };
using EditedPages = std::vector<EditedPage>;

QString editedPageName(EditedPage page);
// The Discard/Cancel question that names the pages whose edits would be lost.
QString discardEditsQuestion(const EditedPages& pages);

// One value of a page as it is now, and whether the station holds it so (read or programmed).
struct EditedItem {
    QString value;
    bool heldByStation = false;
};

// A page's values when they were last kept (read, programmed, saved, opened, set by Default).
class EditBaseline {
  public:
    void keep(const std::vector<EditedItem>& items);
    // An item differs from what was kept and the station does not hold it.
    bool edited(const std::vector<EditedItem>& items) const;

  private:
    QStringList kept_;
    bool taken_ = false;
};

}  // namespace sd
