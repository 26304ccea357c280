// The Station page: decoding its records, what it shows by firmware version, change marking and Restart.
#include "link/Conversie.h"
#include "pages/Station.h"
#include "support/AppRig.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

namespace sd {
namespace {

using test::AppRig;

QString hexBlock(const QByteArray& text, int length) {
    QByteArray block = text.left(length);
    block.append(QByteArray(length - block.size(), '\0'));
    return QString::fromLatin1(block.toHex().toUpper());
}

TEST(StationPage, DecodesItsRecords) {
    struct Case {
        const char* name;
        QByteArray serial, model, identity;
        int identityLength;
        QString expectSerial, expectModel, expectIdentity;
    } cases[] = {
        {"padded texts", "20230017", "KV-Duo 22", "KV-CP-0042", 64, "20230017", "KV-Duo 22", "KV-CP-0042"},
        {"model without NUL", "20230017", QByteArray(32, 'M'), "X", 64, "20230017", "", "X"},
        {"identity fills its block", "1", "m", QByteArray(64, 'I'), 64, "1", "m",
         QString(64, QLatin1Char('I'))},
        {"identity starts with NUL", "1", "m", QByteArray("\0AB", 3), 32, "1", "m",
         QString(QChar(0)) + QStringLiteral("AB") + QString(29, QChar(0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppRig rig;
        TFormStation& page = *rig.main.FormStation();
        const QByteArray serial = c.serial.size() < 32 ? c.serial : c.serial.left(32);
        page.MemDataFromStation({hexBlock(serial, 32), hexBlock(c.model, 32),
                                 hexBlock(c.identity, c.identityLength), QStringLiteral("7")});
        EXPECT_TRUE(page.readFlag());
        EXPECT_EQ(page.memData().ReadString(QStringLiteral("Station"), QStringLiteral("Serial"),
                                            QStringLiteral("?")),
                  c.expectSerial);
        EXPECT_EQ(page.memData().ReadString(QStringLiteral("Station"), QStringLiteral("Model"),
                                            QStringLiteral("?")),
                  c.expectModel);
        EXPECT_EQ(page.memData().ReadString(QStringLiteral("Station"), QStringLiteral("Identity"),
                                            QStringLiteral("?")),
                  c.expectIdentity);
        EXPECT_EQ(page.memData().ReadString(QStringLiteral("Station"), QStringLiteral("BuildNr"),
                                            QStringLiteral("?")),
                  QStringLiteral("7"));
    }
}

TEST(StationPage, ShowsTheBuildNumberOnlyForVersionsThatHaveOne) {
    AppRig rig;
    TFormStation& page = *rig.main.FormStation();
    auto* version = rig.find<QLabel>(QStringLiteral("Stn_VersionValue_Label"));
    // Nothing read yet: the defaults follow the version.
    page.MemDataToUI(0x140);
    EXPECT_EQ(version->text(), QStringLiteral("0140."));
    EXPECT_EQ(rig.find<QLineEdit>(QStringLiteral("Stn_Identity_Edit"))->text(),
              QStringLiteral("KVR-P0000140"));
    EXPECT_EQ(rig.find<QLineEdit>(QStringLiteral("Stn_Model_Edit"))->text(), QStringLiteral("QRT"));
    EXPECT_EQ(rig.find<QLabel>(QStringLiteral("Stn_SerialValue_Label"))->text(), QString());
    page.memData().WriteString(QStringLiteral("Station"), QStringLiteral("BuildNr"), QStringLiteral("7"));
    struct Case {
        unsigned sw;
        const char* shown;
    } cases[] = {{0, "0000"},      {200, "00C8"},  {311, "0137"},  {312, "0138.7"},
                 {1023, "03FF.7"}, {1024, "0400"}, {1057, "0421"}, {1058, "0422.7"}};
    for (const auto& c : cases) {
        page.MemDataToUI(c.sw);
        EXPECT_EQ(version->text(), QString::fromLatin1(c.shown)) << c.sw;
    }
}

TEST(StationPage, ReadsTheIdentityBlockOfOlderFirmware) {
    AppRig rig(*sim::Scenario::builtIn(QStringLiteral("fw-below-256")));
    ASSERT_TRUE(rig.main.ReadChargeStation());
    EXPECT_EQ(rig.find<QLabel>(QStringLiteral("Stn_VersionValue_Label"))->text(), QStringLiteral("00C8"));
    EXPECT_FALSE(rig.find<QLineEdit>(QStringLiteral("Stn_Identity_Edit"))->text().isEmpty());
    // the 32-byte identity at 2336 in two 31-byte 16-bit reads; no build-number query
    const QStringList reads = rig.payloads(0xF0);
    EXPECT_TRUE(reads.contains(QStringLiteral("80FDF009201F")));
    EXPECT_TRUE(reads.contains(QStringLiteral("80FDF0093F01")));
    EXPECT_EQ(rig.station.received(0xF8), 0);
    EXPECT_EQ(rig.station.received(0x40) + rig.station.received(0xEB), 1);
}

TEST(StationPage, MarksAModelThatDiffersFromTheStation) {
    AppRig rig;
    auto* model = rig.find<QLineEdit>(QStringLiteral("Stn_Model_Edit"));
    model->setText(QStringLiteral("Other"));  // nothing read yet: no marking
    EXPECT_NE(editColor(model), kChangedColor);
    ASSERT_TRUE(rig.main.ReadChargeStation());
    const QString stationModel = model->text();
    model->setText(QStringLiteral("Other"));
    EXPECT_EQ(editColor(model), kChangedColor);
    model->setText(stationModel);
    EXPECT_NE(editColor(model), kChangedColor);
}

TEST(StationPage, RestartAsksThenResetsWithPauses) {
    const QString question = QStringLiteral("The station will restart.\r\n\r\n\r\nAre you sure?");
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        AppRig rig;
        QList<qint64> sent;
        QObject::connect(&rig.main.log(), &HidLog::lineAdded, [&](const QString& line) {
            if (line.contains(QLatin1String("  WR 00  ")))
                sent << rig.rt.nowMs();
        });
        rig.prompter.answers = {yes};
        const qint64 start = rig.rt.nowMs();
        rig.find<QPushButton>(QStringLiteral("Stn_restart_button"))->click();
        rig.rt.advance(0);
        EXPECT_EQ(rig.prompter.questions, QStringList{question});
        auto* bar = rig.find<QProgressBar>(QStringLiteral("Stn_ProgressBar"));
        if (!yes) {
            EXPECT_TRUE(rig.station.receivedPayloads().isEmpty());
            EXPECT_EQ(bar->value(), 0);
        } else {
            EXPECT_EQ(rig.station.receivedPayloads(),
                      (QStringList{QStringLiteral("BCFD350C"), QStringLiteral("BCFD350C"),
                                   QStringLiteral("80FDFB0C")}));
            // A pause before each reset; the broadcasts are answered by nobody, so each waits out one
            // interval.
            EXPECT_EQ(sent, (QList<qint64>{start + 100, start + 1200, start + 2300}));
            EXPECT_EQ(bar->value(), 5);
        }
        EXPECT_FALSE(rig.main.busy());
        EXPECT_TRUE(rig.find<QPushButton>(QStringLiteral("Stn_restart_button"))->isEnabled());
    }
}

}  // namespace
}  // namespace sd
