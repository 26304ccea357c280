// The Station page's model on the virtual station: its records decoded, the values shown by firmware
// version, its read, Save's rule for the model text, Restart, and Upload Firmware up to the dialog.
#include "link/Communicatie.h"
#include "link/Conversie.h"
#include "station/FirmwareFile.h"
#include "station/Operations.h"
#include "station/StationModel.h"
#include "support/ContextRig.h"
#include "support/FirmwareImages.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace sd {
namespace {

using test::ContextRig;

// Cuts text to length bytes, pads it with NUL bytes to exactly length and returns upper-case hex,
// the form MemDataFromStation takes; for example "AB" with length 4 gives "41420000".
QString hexBlock(const QByteArray& text, int length) {
    QByteArray block = text.left(length);
    block.append(QByteArray(length - block.size(), '\0'));
    return QString::fromLatin1(block.toHex().toUpper());
}

// Reads a key from the model's Station section with "?" as the fallback, so a key that was never
// written shows as "?" and cannot be mistaken for an empty value.
QString stored(const StationModel& model, const QString& key) {
    return model.memData().ReadString(QStringLiteral("Station"), key, QStringLiteral("?"));
}

// Each case feeds MemDataFromStation four hex texts in this order: a 32-byte serial block, a
// 32-byte model block, an identity block of identityLength bytes, and the build number. The cases
// show that a model block with no NUL is stored as empty text. The identity is kept at its full
// block length, NULs included, even when its first byte is NUL.
TEST(StationModel, DecodesItsRecords) {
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
        ContextRig rig;
        StationModel model(rig.ctx);
        // The serial is cut to 32 bytes before its block is built.
        const QByteArray serial = c.serial.size() < 32 ? c.serial : c.serial.left(32);
        model.MemDataFromStation({hexBlock(serial, 32), hexBlock(c.model, 32),
                                  hexBlock(c.identity, c.identityLength), QStringLiteral("7")});
        // Decoding the four records sets the read flag.
        EXPECT_TRUE(model.readFlag());
        EXPECT_EQ(stored(model, StationModel::kSerial), c.expectSerial);
        EXPECT_EQ(stored(model, StationModel::kModel), c.expectModel);
        EXPECT_EQ(stored(model, StationModel::kIdentity), c.expectIdentity);
        EXPECT_EQ(stored(model, StationModel::kBuildNr), QStringLiteral("7"));
    }
}

TEST(StationModel, ShowsTheBuildNumberOnlyForVersionsThatHaveOne) {
    ContextRig rig;
    StationModel model(rig.ctx);
    // Counts valuesChanged signals; the first MemDataToUI call must emit exactly one.
    int announced = 0;
    QObject::connect(&model, &StationModel::valuesChanged, [&announced] { ++announced; });
    // Nothing read yet: the defaults follow the version.
    model.MemDataToUI(0x140);
    EXPECT_EQ(announced, 1);
    // With no records read, the version shows as four upper-case hex digits, a dot and nothing
    // after it. The identity default ends in the same four digits, and the serial stays empty.
    EXPECT_EQ(model.version(), QStringLiteral("0140."));
    EXPECT_EQ(model.identity(), QStringLiteral("KVR-P0000140"));
    EXPECT_EQ(model.modelText(), QStringLiteral("QRT"));
    EXPECT_EQ(model.serial(), QString());
    // Storing build number 7 lets the cases show which versions print it after the dot.
    model.memData().WriteString(QStringLiteral("Station"), StationModel::kBuildNr, QStringLiteral("7"));
    // Versions print as four upper-case hex digits, for example 311 as "0137". The dot and build
    // number follow only from 312 to 1023 and from 1058 up, and each bound is tested on both
    // sides: 311/312, 1023/1024 and 1057/1058.
    struct Case {
        unsigned sw;
        const char* shown;
    } cases[] = {{0, "0000"},      {200, "00C8"},  {311, "0137"},  {312, "0138.7"},
                 {1023, "03FF.7"}, {1024, "0400"}, {1057, "0421"}, {1058, "0422.7"}};
    for (const auto& c : cases) {
        model.MemDataToUI(c.sw);
        EXPECT_EQ(model.version(), QString::fromLatin1(c.shown)) << c.sw;
    }
}

TEST(StationModel, ReadsTheIdentityBlockOfOlderFirmware) {
    // This built-in scenario's station answers with firmware 200, shown as "00C8".
    ContextRig rig(*sim::Scenario::builtIn(QStringLiteral("fw-below-256")));
    StationModel model(rig.ctx);
    ReadPlan plan;
    // A read plan holding only this model's reader page, run to completion through runRead.
    plan.pages.push_back(model.reader());
    RecordingObserver observer;
    ASSERT_EQ(runRead(rig.ctx, plan, observer), Outcome::Complete);
    EXPECT_EQ(model.version(), QStringLiteral("00C8"));
    EXPECT_EQ(model.serial(), QStringLiteral("20190311"));
    EXPECT_EQ(model.identity(), QStringLiteral("KV-CP-0007"));
    EXPECT_EQ(model.modelText(), QStringLiteral("KV-Solo 11"));
    // Values that came from the station do not count as changed.
    EXPECT_FALSE(model.changed(StationModel::kModel));
    // the 32-byte identity at 2336 in two 31-byte 16-bit reads; no build-number query
    const QStringList reads = rig.payloads(0xF0);
    EXPECT_TRUE(reads.contains(QStringLiteral("80FDF009201F")));
    EXPECT_TRUE(reads.contains(QStringLiteral("80FDF0093F01")));
    // No request with command byte 0xF8 reaches the station.
    EXPECT_EQ(rig.station.received(0xF8), 0);
    // Exactly one request with command byte 0x40 or 0xEB is sent during the whole read.
    EXPECT_EQ(rig.station.received(0x40) + rig.station.received(0xEB), 1);
    // The main depth is back to 0 once the read has returned.
    EXPECT_EQ(rig.main.depth, 0);
}

// The model goes into one line of a configuration file, in the file's code page.
TEST(StationModel, SaveRefusesAModelTheFileCannotCarryAndNamesIt) {
    // A null why marks an accepted text; otherwise it is the exact reason checkModel must give.
    struct Case {
        const char* name;
        QString text;
        const char* why;  // null: accepted
    } cases[] = {
        {"a model", QStringLiteral("KV-Duo 22"), nullptr},
        {"a space, the first character from 0x20", QStringLiteral(" "), nullptr},
        {"a code page character", QStringLiteral("KV\u20AC"), nullptr},
        {"empty", QString(), "is empty"},
        {"a unit separator, 0x1F", QStringLiteral("KV\x1F"),
         "holds a line break or another control character"},
        {"a line break", QStringLiteral("KV\r\nX"), "holds a line break or another control character"},
        {"outside the code page", QStringLiteral("KV\u4E2D"),
         "holds a character a configuration file cannot carry"},
    };
    // The cases bound the rule. The space (0x20) passes and 0x1F fails, so control characters
    // below the space are refused. The euro sign passes while a CJK character is refused by the
    // code page check, and an empty model is refused as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContextRig rig;
        StationModel model(rig.ctx);
        model.setModelText(c.text);
        Problems announced;
        QObject::connect(&model, &StationModel::problemsFound,
                         [&announced](const Problems& p) { announced = p; });
        // checkModel both returns its problems and emits them through problemsFound; a refused
        // text yields exactly one problem, keyed "Model", carrying the text and its reason.
        const Problems problems = model.checkModel();
        if (!c.why) {
            EXPECT_TRUE(problems.empty());
            EXPECT_TRUE(announced.empty());
            continue;
        }
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].key, QStringLiteral("Model"));
        EXPECT_EQ(problems[0].value, c.text);
        EXPECT_EQ(problems[0].why, QLatin1String(c.why));
        ASSERT_EQ(announced.size(), 1u);
        EXPECT_EQ(announced[0].key, problems[0].key);
    }
}

TEST(StationModel, RestartAsksThenResetsWithPauses) {
    const QString question = QStringLiteral("The station will restart.\r\n\r\n\r\nAre you sure?");
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        ContextRig rig;
        StationModel model(rig.ctx);
        // Records the virtual time of every log line holding "  WR 00  ", one for each write the
        // restart sends.
        QList<qint64> sent;
        QObject::connect(&rig.log, &HidLog::lineAdded, [&](const QString& line) {
            if (line.contains(QLatin1String("  WR 00  ")))
                sent << rig.rt.nowMs();
        });
        // The prompter answers the restart question with this case's yes or no.
        rig.prompter.answers = {yes};
        RecordingObserver observer;
        const qint64 start = rig.rt.nowMs();
        const Outcome outcome = model.Restart(observer);
        EXPECT_EQ(rig.prompter.questions, QStringList{question});
        // The progress maximum is 5 whether or not the user agrees; a No leaves the position at 0
        // and sends nothing.
        EXPECT_EQ(observer.maximum(), 5);
        if (!yes) {
            EXPECT_EQ(outcome, Outcome::Declined);
            EXPECT_TRUE(rig.station.receivedPayloads().isEmpty());
            EXPECT_EQ(observer.position(), 0);
        } else {
            EXPECT_EQ(outcome, Outcome::Complete);
            // Two identical broadcast resets come first, then one addressed reset.
            EXPECT_EQ(rig.station.receivedPayloads(),
                      (QStringList{QStringLiteral("BCFD350C"), QStringLiteral("BCFD350C"),
                                   QStringLiteral("80FDFB0C")}));
            // A pause before each reset; the broadcasts are answered by nobody, so each waits out one
            // interval.
            EXPECT_EQ(sent, (QList<qint64>{start + 100, start + 1200, start + 2300}));
            EXPECT_EQ(observer.position(), 5);
        }
        // Every case, declined or not, ends with the main depth back at 0.
        EXPECT_EQ(rig.main.depth, 0);
    }
}

TEST(StationModel, ChooseFirmwareEndsWhereTheDialogWouldNotFollow) {
    // A station image with its second line spoilt at the fourth character; the dialog is still
    // reached with it.
    QStringList spoilt = test::stationImage(0x500, 0x120);
    spoilt[1][3] = QLatin1Char('#');
    struct Case {
        const char* name;
        unsigned sw;
        // Whether the ChargePoint unit gives no answer at all.
        bool silent;
        // Whether the file dialog returns a path or is cancelled.
        bool chosen;
        QStringList image;
        Outcome outcome;  // Complete: the update dialog follows
        int position;
        std::optional<bool> answer = std::nullopt;  // to the erase question, when it is asked
    } cases[] = {
        {"no station", 1061, true, true, test::stationImage(0x500, 0x120), Outcome::NoStation, 0},
        {"dialog cancelled", 1061, false, false, {}, Outcome::Declined, 1},
        {"below 256, an unnamed image", 200, false, true, test::stationImage(0x500, 0x120), Outcome::Failed,
         2},
        {"below 256, the ChargePoint's image", 200, false, true,
         test::firmwareImage(QStringLiteral("00F0CHARGEPOINT"), {QStringLiteral("S1AA")}), Outcome::Complete,
         2, true},
        {"a station image", 1061, false, true, test::stationImage(0x500, 0x120), Outcome::Complete, 2, true},
        {"the erase not confirmed", 1061, false, true, test::stationImage(0x500, 0x120), Outcome::Declined, 2,
         false},
        // The dialog says what is wrong with it and erases nothing: no question first.
        {"a spoilt image", 1061, false, true, spoilt, Outcome::Complete, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs against an "lm" scenario reporting the case's firmware version.
        ContextRig rig(test::StationRig::scenario(QStringLiteral("lm"), c.sw));
        rig.station.setSilentUnit(kChargePointAddress, c.silent);
        const QString path = rig.dir.filePath(QStringLiteral("image.kvr"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The image is written as Latin-1 lines, each ending in CRLF, the last one too.
        f.write(c.image.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
        f.close();
        // One answer is queued for the file dialog: the image path, or nullopt for a cancelled
        // dialog.
        rig.files.answers.push_back(c.chosen ? std::optional<QString>(path) : std::nullopt);
        // The erase question's answer is queued only for the cases that expect that question.
        if (c.answer)
            rig.prompter.answers = {*c.answer};
        StationModel model(rig.ctx);
        RecordingObserver observer;
        const StationModel::FirmwareChoice choice = model.chooseFirmware(observer);
        EXPECT_EQ(choice.outcome, c.outcome);
        // The progress maximum is 8 in every case. The position shows how far the steps went: 0
        // with no station, 1 after a cancelled dialog, 2 once a file is chosen.
        EXPECT_EQ(observer.maximum(), 8);
        EXPECT_EQ(observer.position(), c.position);
        // A silent station ends the steps before the file dialog is opened.
        EXPECT_EQ(rig.files.requests.size(), c.silent ? 0u : 1u);
        // A module is picked exactly when the outcome is Complete.
        EXPECT_EQ(choice.module != 0, c.outcome == Outcome::Complete);
        if (c.outcome == Outcome::Complete) {
            EXPECT_EQ(choice.path, path);
            EXPECT_EQ(choice.swVersion, c.sw);
            // On Complete, the update directory setting is the chosen file's folder; canonical
            // paths make two spellings of one folder compare equal.
            EXPECT_EQ(
                QFileInfo(rig.settings.get_path(QLatin1String(ToolSettings::kUpdateDir))).canonicalFilePath(),
                QFileInfo(rig.dir.path()).canonicalFilePath());
        }
        if (c.answer) {
            ASSERT_EQ(rig.prompter.questions.size(), 1);
            // The question text is rebuilt from the same helpers, with the module picked from the
            // version and the image's first line. No is its default button.
            EXPECT_EQ(rig.prompter.questions[0],
                      firmwareUpdateQuestion(
                          path, firmwareVersions(c.image[0], firmwareModuleFor(c.sw, c.image[0])), c.sw));
            EXPECT_EQ(rig.prompter.defaults, std::vector{Prompter::Default::No});
        } else {
            EXPECT_TRUE(rig.prompter.questions.isEmpty());
        }
        if (!c.silent) {  // the version query, and nothing else before the dialog (or after a No)
            EXPECT_EQ(rig.station.receivedPayloads().size(), 1);
        }
    }
}

}  // namespace
}  // namespace sd
