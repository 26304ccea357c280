// The two flows every page's model runs through: the whole-station reading frame and Program. Models supply
// their steps and texts; the flows own the order, the status texts, the single error box, the busy switching
// and the outcome. No widgets here.
#pragma once

#include "platform/IniDocument.h"
#include "station/Flow.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace sd {

struct StationContext;
struct StationImage;

// Where a page's store came from, which decides where Program may write it: a store read from a station goes
// back only to the station with that ChargePoint serial (an unprogrammed one reads as the empty serial), a
// store the user loaded (a configuration file, a default) to any station, and nothing else anywhere.
struct StoreSource {
    enum class Kind { None, Station, Loaded };
    Kind kind = Kind::None;
    QString serial;  // Station: the serial it was read from

    static StoreSource station(const QString& serial) { return {Kind::Station, serial}; }
    static StoreSource loaded() { return {Kind::Loaded, {}}; }
    bool writableTo(const QString& stationSerial) const {
        return kind == Kind::Loaded || (kind == Kind::Station && serial == stationSerial);
    }
};

inline const QString kNotReadQuestion =
    QStringLiteral("This page has not been read from the ChargeStation. Read it now?");

// A page's part in a read. The read may change errorText (a connector names its unit) and may step the bar
// itself (extraSteps counts those steps).
struct PageRead {
    QString name;
    QString errorText;
    int extraSteps = 0;
    std::function<void(unsigned sw)> progress;  // progress accounting for reading, serial blocks included
    std::function<bool(PageRead& self, unsigned sw)> read;
    std::function<void(PageRead& self, unsigned sw)> fromStation;
    std::function<void(unsigned sw)> toUI;
    QStringList StationData;
    // The ChargePoint's serial, read by the flow before the pages when any page has `tracksSource`.
    bool tracksSource = false;
    QString serial;
    // A page that reads the serial itself says which it read; the flow then reads it no second time.
    std::function<QString(const PageRead& self)> serialRead;
};

struct ReadPlan {
    std::vector<PageRead> pages;  // in reading order
    // Indexes into `pages`: the order of the conversions and of the refresh of the controls.
    std::vector<int> conversionOrder;
    std::vector<int> refreshOrder;
    std::function<void()> beforeStart;          // e.g. release an opened configuration file
    std::function<void(unsigned sw)> atFinish;  // after the controls are refreshed
};

// Reads every page of the plan; the stores change only when every read succeeded.
Outcome runRead(StationContext& ctx, ReadPlan& plan, FlowObserver& observer);

struct ProgramPlan {
    int maximum = 2;
    std::function<void(bool read, bool readSettings, unsigned sw)> progress;
    std::function<bool(unsigned sw)> fromUI;
    std::function<void(QStringList& data, unsigned sw)> toStation;
    std::function<bool(QStringList& data, unsigned sw)> program;
    std::function<bool(QStringList& data, unsigned sw)> verify;
    QString programError;
    // Where the program's text depends on what failed: asked after a failed program, in place of
    // programError.
    std::function<QString()> programErrorOf;
    QString verifyError;
    // Where the verify's text depends on what it found: asked after a failed verify, in place of verifyError.
    std::function<QString()> verifyErrorOf;
    // The verify error is shown, but the controllers are restarted all the same (the data was written); the
    // run still counts as failed.
    bool restartAfterFailedVerify = false;
    // The page's store and where it came from. When set, nothing is written to a station the store was not
    // read from (nor loaded by the user) until the user lets `readStore` read the station into the store,
    // keeping the values being edited; `readStore` returns false with the reason in *errorText.
    StoreSource* source = nullptr;
    std::function<bool(unsigned sw, const QString& serial, QString* errorText)> readStore;
    // For the context's write guard: the page written (keys, network, connectors), its values as they
    // would be written (addComparable), and the store fromUI fills, put back when nothing is written.
    QString page;
    std::function<void(IniDocument& out)> proposed;
    IniDocument* store = nullptr;
    // What `program` will write, laid over the station as read: the changes shown are the write's own.
    std::function<void(const QStringList& data, unsigned sw, StationImage& image)> written;
};

// Program: validate, build, write, read back and compare, restart the controllers.
Outcome runProgram(StationContext& ctx, const ProgramPlan& plan, FlowObserver& observer);

}  // namespace sd
