// The whole station: the five models of one station, made and joined in one place, and the station's
// configuration between them and a file: what Save assembles, what Open and Default Configuration hand to
// them, and the plan of Read ChargeStation. No widgets here: the main window and the command line run this
// same code, with their own dialogs around it.
#pragma once

#include "platform/IniDocument.h"
#include "station/ConfigurationFile.h"
#include "station/ConfigurationKeysModel.h"
#include "station/ConnectorsModel.h"
#include "station/NetworkModel.h"
#include "station/Operations.h"
#include "station/ProgramCardsModel.h"
#include "station/StationModel.h"
#include "station/UnsavedEdits.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace sd {

class ProgressBar;
class Prompter;

// The models of the five pages, in tab order.
class StationModels {
  public:
    explicit StationModels(StationContext& ctx);
    StationModels(const StationModels&) = delete;
    StationModels& operator=(const StationModels&) = delete;

    // Joins the models as the station joins its values: the keys and the connector list ("Connector List:",
    // the station-wide values a box takes), the program cards' back-office choice and "Use Backend:". Both
    // front ends call it; a second call changes nothing.
    void join();
    bool joined() const { return joined_; }

    StationModel station;
    ConfigurationKeysModel keys;
    ConnectorsModel connectors;
    NetworkModel network;
    ProgramCardsModel cards;

    // ------------------------------------------------------------ edits not yet programmed or saved
    static const EditedPages kAllPages;
    // What a configuration file holds (Save, Open, Default): every page but the whitelist.
    static const EditedPages kConfigurationPages;
    // What Read ChargeStation replaces.
    static const EditedPages kReadPages;
    // The pages among `among` whose edits would be lost (see UnsavedEdits.h), in tab order.
    EditedPages unsavedEdits(const EditedPages& among = kAllPages) const;
    // The values now shown count as kept: they were read, saved or loaded. (The whitelist keeps its own.)
    void keepEdits(const EditedPages& pages) const;
    // Before an action replaces `among`: true when nothing would be lost or the user chose Discard.
    bool mayDiscardEdits(Prompter& prompter, const EditedPages& among = kAllPages) const;

    // The firmware of the last whole-station read, while the pages hold what it read (Open and Default
    // forget it): Save leaves out the pages that firmware does not transfer.
    std::optional<unsigned> readFirmware;

  private:
    std::vector<EditedItem> editedItems(EditedPage page) const;

    bool joined_ = false;
    // Saving changes no value, so a const Save may keep them.
    mutable std::array<EditBaseline, 5> kept_;
};

namespace config {

inline const QString kFileFilter = QStringLiteral("Kelvra Configuration (*.kvr)|*.kvr");
inline const QString kExtension = QStringLiteral("kvr");
inline const QString kNotLegalText =
    QStringLiteral("Selected file does not contain a legal configuration.\r\n\r\nChoose another file.");
inline const QString kNotSavedText =
    QStringLiteral("Not all submitted values are correct.\r\nConfiguration is not saved.\r\n");
inline const QString kDefaultMissingText =
    QStringLiteral("Default file does not exist.\r\n\r\nDefault not available.");
inline const QString kDefaultNotLegalText =
    QStringLiteral("Default file does not contain a legal configuration.\r\n\r\nDefault not available.");
inline const QString kOldLayoutQuestion =
    QStringLiteral("You are about to load a configuration of V010.\r\n\r\nAre you sure?");

// A name with another extension than .kvr gets .kvr appended: settings.txt → settings.txt.kvr.
QString withConfigurationExtension(const QString& path);

// Save's assembly: the LED idle rule, then Save's checks of every value (the failing controls marked; the
// stricter checks are Program's, and values not programmed at the station pass as read); only when all
// pass are the sections written, in the order Network, Settings, ProgramCards, then Connector<N> of the
// available connectors. False leaves *file as it was; *why then names every failing value, one
// "key: "value" (rule)" line each.
bool assemble(StationModels& models, IniDocument* file, QString* why = nullptr);

// The sections as the pages hold them, without any check, mark or rule applied: a configuration of the
// values as read (snapshots). Pages the firmware of the last read does not transfer are left out, as Save
// leaves them out.
IniDocument assembleAsRead(StationModels& models);

// The values Save keeps as not programmed (erased at the station), for the warning after a save: one line
// per page that has any; empty when none.
QString notProgrammedWarning(const StationModels& models);

// Completes an assembled document (File/Name, File/Edit, ChargeStation/Model, the code): a legal file of that
// name (without folder).
void complete(const StationModels& models, IniDocument* file, const QString& fileName);
// Completes an assembled document (File/Name, File/Edit, ChargeStation/Model, the code) for the file at
// `path` and writes it there atomically. False with the reason when it cannot be written.
bool writeConfiguration(const StationModels& models, IniDocument* file, const QString& path, QString* error);

enum class Opened {
    Loaded,    // checked and handed to the pages
    Declined,  // an older file whose question was not answered with Yes
    Refused    // the user has been told why; the pages are unchanged
};
struct OpenResult {
    Opened result = Opened::Refused;
    bool oldLayout = false;
    bool resealed = false;
    IniDocument file;  // the checked document (Loaded)
};
// Open's checks without the pages: reads the file, asks about an older layout, checks its name and code (a
// marked file is sealed and rewritten once). `step` runs after reading and after checking.
OpenResult checkConfiguration(Prompter& prompter, const QString& path,
                              const std::function<void()>& step = {});
// Hands a checked file to the pages in Open's order. A value the network, keys or cards cannot hold refuses
// it: false (said why, no page changed).
bool distribute(StationModels& models, Prompter& prompter, const IniDocument& file, bool oldLayout);
// Open Configuration after the dialog: the checks, then the pages; `step` also runs when the pages have it.
// On Loaded *configFile holds the document; otherwise it is emptied.
OpenResult openConfiguration(StationModels& models, Prompter& prompter, const QString& path,
                             IniDocument* configFile, const std::function<void()>& step = {});

// Default Configuration: default.dat checked and handed to the pages (the Network page's built-in default,
// the keys and ProgramCards pages' own default-file handlers, the Connectors page's list). The bar, when
// given, counts its sections and steps. False (and *configFile emptied) when the file is missing or illegal.
bool applyDefault(StationModels& models, Prompter& prompter, IniDocument* configFile,
                  ProgressBar* bar = nullptr);

// The pages' values being edited in a configuration file's terms, for comparing a station with what would
// be written (`pages`: keys, network, connectors, whitelist): the network without its name, the keys as
// Save writes them but unchecked, each position's availability and the settings a file carries, the
// whitelist's cards by their id. Nothing is checked and nothing changes.
IniDocument comparable(const StationModels& models, const QStringList& pages);

// Read ChargeStation's pages in reading order, with the order of their conversions and refreshes and what
// the pages do at its end. The caller adds the bar, the info label and its own start and finish.
ReadPlan readPlan(StationModels& models);

}  // namespace config
}  // namespace sd
