// The support bundle's files without a station: every known secret scrubbed in each form the tool uses, and a
// README that names each file and what was left out.
#include "station/SupportBundle.h"

#include <gtest/gtest.h>

namespace sd::bundle {
namespace {

TEST(SupportBundle, ScrubsEachSecretAsTextAndAsUpperAndLowerHex) {
    const QStringList secrets{QStringLiteral("pa\u00dfword"), QStringLiteral("kv")};
    struct Case {
        QString text, scrubbed;
    } cases[] = {
        {QStringLiteral("note=pa\u00dfword;"), QStringLiteral("note=\u2022\u2022\u2022;")},
        {QStringLiteral("data 0A7061DF776F72640B"), QStringLiteral("data 0A\u2022\u2022\u20220B")},
        {QStringLiteral("data 0a7061df776f72640b"), QStringLiteral("data 0a\u2022\u2022\u20220b")},
        // Case matters for the text: another word is no secret.
        {QStringLiteral("PA\u00dfWORD"), QStringLiteral("PA\u00dfWORD")},
        // Too short to scrub without hitting ordinary text ("kvr", hex 6B76): masked by address only.
        {QStringLiteral("station.kvr 6B76"), QStringLiteral("station.kvr 6B76")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(scrubbed(c.text, secrets), c.scrubbed);
    }
}

TEST(SupportBundle, TheReadmeNamesEachFileAndWhatWasLeftOut) {
    Input in;
    in.program = QStringLiteral("stationdesk-cli");
    in.devices = {QStringLiteral("KELVRA USB-to-ChargeStation-LM (Serial=QRT-130212)")};
    in.settingsFile = QStringLiteral("/nowhere/settings.ini");
    in.logs = {{QStringLiteral("run 1.txt"), {}}, {QStringLiteral("run 2.txt"), {}}};
    in.noConfiguration = QStringLiteral("no station answered.");
    const std::vector<File> all = files(in);
    ASSERT_FALSE(all.empty());
    ASSERT_EQ(all.front().name, QStringLiteral("README.txt"));
    const QString readme = QString::fromUtf8(all.front().bytes);
    QStringList names;
    for (const File& f : all) {
        names << f.name;
        EXPECT_TRUE(readme.contains(QStringLiteral("  ") + f.name + QStringLiteral("  ")))
            << f.name.toStdString();
    }
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("README.txt"), QStringLiteral("about.txt"),
                           QStringLiteral("devices.txt"), QStringLiteral("logs/1-run-1.decoded.txt"),
                           QStringLiteral("logs/2-run-2.decoded.txt"), QStringLiteral("snapshots.txt")}));
    EXPECT_TRUE(readme.contains(QStringLiteral("- station.kvr: no station answered.")));
    EXPECT_TRUE(readme.contains(QStringLiteral("/nowhere/settings.ini) is not there")));
}

}  // namespace
}  // namespace sd::bundle
