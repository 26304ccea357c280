// What a write would change at the station: the values a page holds compared with what the station holds,
// key by key, in the configuration file's terms. Program shows it before writing, `diff` and `--dry-run`
// print it; all three compare through compareValues. No widgets here.
#pragma once

#include "platform/IniDocument.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace sd {

class ConfigurationKeysModel;
class ConnectorsModel;
class NetworkModel;
class ProgramCardsModel;

struct Change {
    QString page;  // keys, network, connectors, whitelist
    QString section;
    QString key;
    QString station;   // "(none)" when the station side lacks the key; passwords masked
    QString proposed;  // likewise for the new side
};
using Changes = std::vector<Change>;

inline const QString kNoValue = QStringLiteral("(none)");

// The page a section of the configuration file belongs to.
QString pageOfSection(const QString& section);
// Every key whose value differs between the two documents, sections in the order they first appear (the
// proposed side's first), keys likewise. Passwords are masked on both sides.
Changes compareValues(const IniDocument& station, const IniDocument& proposed);
// A page's values being edited in a configuration file's terms, added to `out`; nothing is checked and
// nothing changes. The network without its name; the keys as Save writes them; each position's availability,
// its box and the settings a file carries; the whitelist's cards by their id.
// Each is defined beside its model, so this list of changes depends on no model.
void addComparable(IniDocument& out, const NetworkModel& model);
void addComparable(IniDocument& out, const ConfigurationKeysModel& model);
void addComparable(IniDocument& out, const ConnectorsModel& model);
void addComparable(IniDocument& out, const ProgramCardsModel& model);

// "page" lines, each followed by its "  key: station → new" lines.
QStringList describe(const Changes& changes);

// How a front end lets the user see the changes before the first write: the desktop tool asks, the command
// line prints them (and a dry run stops there). False: nothing is written.
class ChangeReview {
  public:
    virtual ~ChangeReview() = default;
    virtual bool approve(const Changes& changes) = 0;
};

inline const QString kChangesQuestion =
    QStringLiteral("Program will make these changes at the ChargeStation:\r\n\r\n%1\r\n\r\nProgram them?");
inline const QString kNoChangesQuestion = QStringLiteral(
    "The ChargeStation already holds these values: nothing would change.\r\n\r\nProgram anyway?");

}  // namespace sd
