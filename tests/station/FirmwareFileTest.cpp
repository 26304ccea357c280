// The firmware image file: its three checks, the characters that cannot travel, the versions and module
// rule, the text as sent and its pieces.
#include "platform/AnsiText.h"
#include "station/FirmwareFile.h"
#include "support/FirmwareImages.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sd {
namespace {

using test::firmwareImage;

// Made by hand from the header layout: check E62E, body check 012BB9BA, body length 0x23 (the header from
// its length field on, 33 characters, and the CR LF), ChargePoint 0140, ChargeBox 0102.
const QString kOneLineImage = QStringLiteral("E62E012BB9BA0000002301400102 KV station image");

// A hand-made image, so the checks are compared against known values.
TEST(FirmwareFile, OneLineFilePassesItsChecks) {
    const QStringList lines{kOneLineImage};
    const FirmwareCheck check = checkFirmwareLines(lines);
    EXPECT_TRUE(check.ok()) << check.detail.toStdString();
    const QString text = firmwareText(lines);
    EXPECT_EQ(text, kOneLineImage + QStringLiteral("\r\n"));
    // The body is everything after the first 12 characters, the four-digit header check and the
    // eight-digit body check, including the CR LF: 35 characters, which is 0x23.
    EXPECT_EQ(firmwareBody(text), QStringLiteral("0000002301400102 KV station image\r\n"));
    const FirmwareHeader h = readFirmwareHeader(kOneLineImage);
    EXPECT_EQ(h.headerCheck, 0xE62E);
    EXPECT_EQ(h.bodyCrc, 0x012BB9BAu);
    EXPECT_EQ(h.bodyLength, 0x23u);
    EXPECT_EQ(h.chargePointVersion, 0x140u);
    EXPECT_EQ(h.chargeBoxVersion, 0x102u);
}

TEST(FirmwareFile, AnyChangedCharacterMakesItTheWrongFile) {
    // Builds a two-line image whose checks are correct, which the assertion confirms before any
    // change is made.
    const QString text = firmwareText(firmwareImage(QStringLiteral("01400102 KV"), {"; part", "S0012AB"}));
    ASSERT_TRUE(checkFirmwareText(text).ok());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only characters that are not line ends are replaced.
        if (text[i] == u'\r' || text[i] == u'\n')
            continue;
        SCOPED_TRACE(i);
        QString changed = text;
        // A '7' becomes '8' and anything else becomes '7', so every position really changes.
        changed[i] = QChar(text[i] == u'7' ? u'8' : u'7');
        const FirmwareCheck check = checkFirmwareText(changed);
        EXPECT_EQ(check.problem, FirmwareProblem::WrongFile);
        // Past the header line only the body check can see it.
        if (i > text.indexOf(u'\r')) {
            EXPECT_TRUE(check.detail.startsWith(QStringLiteral("body check"))) << check.detail.toStdString();
        }
    }
}

TEST(FirmwareFile, EachCheckIsRefusedWithItsName) {
    struct Case {
        const char* name;
        QStringList lines;
        FirmwareProblem problem;
        const char* detail;
    };
    QStringList badHeader{kOneLineImage};
    // Changes the stored header check from E62E to F62E, while the header still computes E62E.
    badHeader[0][0] = u'F';
    const Case cases[] = {
        {"no lines", {}, FirmwareProblem::Empty, "the file is empty"},
        {"header check", badHeader, FirmwareProblem::WrongFile,
         "header check F62E does not match the header (E62E)"},
        {"length one too many", firmwareImage(QStringLiteral("01400102"), {"S1"}, 1),
         FirmwareProblem::WrongFile, "body length 00000017 does not match the body (00000016)"},
        {"length one too few", firmwareImage(QStringLiteral("01400102"), {"S1"}, -1),
         FirmwareProblem::WrongFile, "body length 00000015 does not match the body (00000016)"},
        {"header too short to hold its length",
         {QStringLiteral("0000")},
         FirmwareProblem::WrongFile,
         "the header is too short to hold the body length"},
        {"one empty line", {QString()}, FirmwareProblem::WrongFile, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FirmwareCheck check = checkFirmwareLines(c.lines);
        EXPECT_EQ(check.problem, c.problem);
        if (c.detail) {
            EXPECT_EQ(check.detail, QString::fromLatin1(c.detail));
        }
    }
}

TEST(FirmwareFile, CharactersThatWouldBreakTheFramingAreRefused) {
    struct Case {
        char16_t code;
        bool refused;
    };
    // Among the low codes, 0x00, 0x02 and 0x03 are refused while 0x01 and 0x04 pass. 0xFE passes,
    // but 0xFF and anything above one byte are refused.
    const Case cases[] = {{0x00, true},  {0x01, false}, {0x02, true},  {0x03, true},  {0x04, false},
                          {0xFE, false}, {0xFF, true},  {0x100, true}, {0x20AC, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        const QStringList lines = firmwareImage(
            QStringLiteral("01400102"), {QStringLiteral("S1") + QChar(c.code) + QStringLiteral("AB")});
        const FirmwareCheck check = checkFirmwareLines(lines);
        EXPECT_EQ(check.ok(), !c.refused) << check.detail.toStdString();
        if (c.refused) {
            EXPECT_EQ(check.detail,
                      QStringLiteral("character U+%1 at line 2, column 3 cannot be sent to the station")
                          .arg(FormatHex(3, 8, c.code)));
        }
    }
}

TEST(FirmwareFile, LineEndsOfTheFileDoNotMatter) {
    const QStringList lines = firmwareImage(QStringLiteral("01400102"), {"S1AA", "S1BB"});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // LF-joined lines with no line end after the last one.
    const QByteArray lf = lines.join(QLatin1Char('\n')).toLatin1();
    const Case cases[] = {
        {"CR LF", lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n"},
        {"LF", lf + "\n"},
        {"no line end after the last line", lf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes the same path, and Truncate clears what the previous case left.
        const QString path = dir.filePath(QStringLiteral("image.kvr"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        QStringList read;
        ASSERT_TRUE(loadLines(path, &read, nullptr));
        EXPECT_TRUE(checkFirmwareLines(read).ok()) << checkFirmwareLines(read).detail.toStdString();
        // Whatever the file's line ends, the text as sent ends every line, the last included, with
        // CR LF.
        EXPECT_EQ(firmwareText(read), lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }
}

TEST(FirmwareFile, VersionsAfterTheModuleRule) {
    struct Case {
        const char* headerRest;
        int module;
        unsigned chargePoint;
        unsigned chargeBox;
    };
    // Modules 3 and 4 read two four-digit hex versions. Module 1 reads only the ChargePoint
    // version and module 2 reads the first four digits as ChargeBox. Lowercase hex is accepted
    // ("01a0" gives 0x1A0), and non-hex digits ("01G0", "XYZW") give 0.
    const Case cases[] = {
        {"01400102", 3, 0x140, 0x102}, {"01400102", 4, 0x140, 0x102},  {"00F0CHARGEPOINT", 1, 0xF0, 0},
        {"00E1CHARGEBOX", 2, 0, 0xE1}, {"01a0ffff", 4, 0x1A0, 0xFFFF}, {"01G0XYZW", 3, 0, 0},
        {"0140", 3, 0x140, 0},  // a header that ends after the ChargePoint version
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headerRest);
        const QStringList lines = firmwareImage(QString::fromLatin1(c.headerRest));
        ASSERT_TRUE(checkFirmwareLines(lines).ok());
        const FirmwareVersions v = firmwareVersions(lines[0], c.module);
        EXPECT_EQ(v.chargePoint, c.chargePoint);
        EXPECT_EQ(v.chargeBox, c.chargeBox);
    }
}

TEST(FirmwareFile, ModuleChosenByStationVersionAndImageName) {
    struct Case {
        unsigned swVer;
        const char* headerRest;
        int module;
    };
    // Below 256, firmware 0 included, the name after the version picks module 1 or 2. "CHARGEPOINT
    // v2" still gives 1, but "CHARGEBOX " and "CHARGEBOXG3" give 0. From 256 to 1023 every image
    // gets 3, and from 1024 it gets 4, whatever its name.
    const Case cases[] = {
        {255, "00F0CHARGEPOINT", 1}, {255, "00F0CHARGEPOINT v2", 1}, {255, "00E1CHARGEBOX", 2},
        {255, "00E1CHARGEBOX ", 0},  {255, "00E1CHARGEBOXG3", 0},    {255, "01400102", 0},
        {0, "00F0CHARGEPOINT", 1},   {256, "00F0CHARGEPOINT", 3},    {1023, "01400102", 3},
        {1024, "01400102", 4},       {1061, "00E1CHARGEBOX", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.swVer << " " << c.headerRest);
        EXPECT_EQ(firmwareModuleFor(c.swVer, firmwareImage(QString::fromLatin1(c.headerRest))[0]), c.module);
    }
    struct Module {
        int module;
        int timeout;
        qint64 start;
        int blocks;
    };
    // Each module's check timeout in seconds, flash start and number of erase blocks.
    for (const Module& m : {Module{1, 30, 0x80000, 8}, Module{2, 30, 0x50000, 3}, Module{3, 90, 0x200000, 32},
                            Module{4, 90, 0, 128}}) {
        SCOPED_TRACE(m.module);
        const FirmwareModule* got = firmwareModule(m.module);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->checkTimeoutS, m.timeout);
        EXPECT_EQ(got->flashStart, m.start);
        EXPECT_EQ(got->blocks, m.blocks);
    }
    // Numbers outside 1 to 4 have no module.
    EXPECT_EQ(firmwareModule(0), nullptr);
    EXPECT_EQ(firmwareModule(5), nullptr);
}

TEST(FirmwareFile, ImageMustFitTheAreaErasedForIt) {
    for (int module = 1; module <= 4; ++module) {
        SCOPED_TRACE(module);
        // The room is blocks times the erase block size, for example 3 blocks for module 2. One
        // character more is refused.
        const qint64 room = firmwareModule(module)->blocks * kFirmwareEraseBlockBytes;
        EXPECT_TRUE(checkFirmwareFits(QString(room, QLatin1Char('S')), module).ok());
        const FirmwareCheck over = checkFirmwareFits(QString(room + 1, QLatin1Char('S')), module);
        EXPECT_EQ(over.problem, FirmwareProblem::WrongFile);
        EXPECT_EQ(over.detail,
                  QStringLiteral("the image has %1 bytes, more than the %2 the station holds for it")
                      .arg(room + 1)
                      .arg(room));
    }
    // Module 0 has no area, so even one character is refused.
    EXPECT_FALSE(checkFirmwareFits(QStringLiteral("S"), 0).ok());
}

TEST(FirmwareFile, TextTravelsInPiecesOf44Characters) {
    struct Case {
        qsizetype length;
        QList<qsizetype> pieces;
    };
    // Pieces of 44 with the remainder last, for example 89 gives 44, 44 and 1. Empty text gives no
    // pieces.
    const Case cases[] = {{0, {}},       {1, {1}},       {43, {43}},       {44, {44}},
                          {45, {44, 1}}, {88, {44, 44}}, {89, {44, 44, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        QString text;
        for (qsizetype i = 0; i < c.length; ++i)
            text += QChar(static_cast<char16_t>(u'a' + i % 26));
        const QStringList pieces = firmwarePieces(text);
        QList<qsizetype> sizes;
        for (const auto& p : pieces)
            sizes << p.size();
        EXPECT_EQ(sizes, c.pieces);
        EXPECT_EQ(pieces.join(QString()), text);
    }
}

}  // namespace
}  // namespace sd
