// What a write would change, as the desktop's question, `diff` and `--dry-run` show it: every difference a
// station would see, exactly as written, and never a password.
#include "station/Changes.h"

#include <gtest/gtest.h>

namespace sd {
namespace {

// A document holding one key, so each case compares a single value.
IniDocument document(const QString& section, const QString& key, const QString& value) {
    IniDocument d;
    d.WriteString(section, key, value);
    return d;
}

// One key is compared between what the station holds and what would be written. A value is listed
// only when it differs, and both sides are shown as they are written, blank included.
TEST(Changes, EveryDifferenceTheStationWouldSeeIsListed) {
    const struct {
        const char* what;
        QString section, key, station, proposed;
        bool listed;
        QString shownStation, shownProposed;
    } cases[] = {
        {"equal", "Settings", "LightIntensity", "80", "80", false, {}, {}},
        {"a number", "Settings", "LightIntensity", "80", "77", true, "80", "77"},
        // URLs, passwords and card ids are kept as written: a case-only change is a change.
        {"case only", "Network", "URL", "ws://cs.example/OCPP", "ws://cs.example/ocpp", true,
         "ws://cs.example/OCPP", "ws://cs.example/ocpp"},
        {"blank to a value", "Network", "User", "", "kv", true, "", "kv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Changes changes =
            compareValues(document(c.section, c.key, c.station), document(c.section, c.key, c.proposed));
        if (!c.listed) {
            EXPECT_TRUE(changes.empty());
            continue;
        }
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].section, c.section);
        EXPECT_EQ(changes[0].key, c.key);
        EXPECT_EQ(changes[0].station, c.shownStation);
        EXPECT_EQ(changes[0].proposed, c.shownProposed);
    }
}

// Pass and URL both change, so describe() must list a line for each. The Pass line must not
// contain either value.
TEST(Changes, APasswordIsNeverShownOnEitherSide) {
    const struct {
        const char* what;
        QString station, proposed;
    } cases[] = {
        {"changed", "station", "N3wSecret"},
        {"case only", "Station", "station"},
        {"set where none was", "", "N3wSecret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IniDocument station = document(QStringLiteral("Network"), QStringLiteral("Pass"), c.station);
        station.WriteString(QStringLiteral("Network"), QStringLiteral("URL"), QStringLiteral("ws://a"));
        IniDocument proposed = document(QStringLiteral("Network"), QStringLiteral("Pass"), c.proposed);
        proposed.WriteString(QStringLiteral("Network"), QStringLiteral("URL"), QStringLiteral("ws://b"));
        const Changes changes = compareValues(station, proposed);
        // A password that differs only in case still counts as a change.
        ASSERT_EQ(changes.size(), 2u);
        const QString shown = describe(changes).join(QLatin1Char('\n'));
        EXPECT_TRUE(shown.contains(QStringLiteral("  Pass: "))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("  URL: ws://a → ws://b"))) << shown.toStdString();
        for (const QString& secret : {c.station, c.proposed})
            EXPECT_TRUE(secret.isEmpty() || !shown.contains(secret)) << shown.toStdString();
    }
}

}  // namespace
}  // namespace sd
