// The network file: its lines, its integrity line, re-sealing, and what reaches the disk.
#include "station/NetworkFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace sd::network {
namespace {

// The name contains a comma, so the line quotes it.
const QString kDepot =
    QStringLiteral("\"Depot, north\",apn.depot,,0,,0,80,1.6 JSON,wss://cs.example:9000/ocpp");
// The password holds a quote, written doubled inside a quoted field.
const QString kHome = QStringLiteral("home,internet,user,1,\"pa\"\"ss\",0,80,1.2 SOAP,http://10.0.0.1/ocpp");

// The two lines above, sealed. The 137 characters of the lines with their CR LF give L = 0x89; R is the
// remainder of the bytes times x^32 by 0x04C11DB7 (leading term x^26, no reflection, no start or final XOR),
// worked out bit by bit apart from this code; C is (sum mod 256) * 256 + xor of the 16 characters
// "0015CB1F00000089" after it.
const QByteArray kSealed =
    "53730015CB1F00000089\r\n"
    "\"Depot, north\",apn.depot,,0,,0,80,1.6 JSON,wss://cs.example:9000/ocpp\r\n"
    "home,internet,user,1,\"pa\"\"ss\",0,80,1.2 SOAP,http://10.0.0.1/ocpp\r\n";
// With no lines L and R are 0. C over sixteen '0' characters (0x30 each) is 16 × 0x30 = 0x300,
// which is 0 mod 256, and the xor of an even count of equal bytes is 0.
const QByteArray kSealedEmpty = "00000000000000000000\r\n";

// An ASSERT here ends only this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // An unreadable file gives a marker text, so the comparison fails visibly instead of matching
    // empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Each test gets a fresh temporary directory; the path inside it is not created by the fixture.
class NetworkFile : public testing::Test {
  protected:
    QTemporaryDir dir;
    // dir is declared first, so it exists when path is worked out from it.
    const QString path = dir.filePath(QStringLiteral("network.dat"));
};

TEST_F(NetworkFile, IntegrityLineOfALiteralFile) {
    // The integrity line is the first 20 characters of the sealed text, before its CR LF.
    EXPECT_EQ(integrityLine({kDepot, kHome}), QLatin1String(kSealed.left(20)));
    EXPECT_EQ(integrityLine({}), QLatin1String(kSealedEmpty.left(20)));

    // Files with LF line endings load exactly like CR LF files, and neither is rejected or
    // resealed.
    for (const QByteArray& bytes : {kSealed, QByteArray(kSealed).replace("\r\n", "\n")}) {
        SCOPED_TRACE(bytes.contains('\r') ? "CR LF" : "LF");
        writeFile(path, bytes);
        LoadResult loaded;
        QString error;
        ASSERT_TRUE(loadNetworkFile(path, &loaded, &error)) << error.toStdString();
        EXPECT_FALSE(loaded.rejected);
        EXPECT_FALSE(loaded.missing);
        EXPECT_FALSE(loaded.resealed);
        ASSERT_EQ(loaded.lines, QStringList({kDepot, kHome}));
        EXPECT_EQ(fromLine(loaded.lines[0]).name, QStringLiteral("Depot, north"));
        // The doubled quote inside the quoted field reads back as a single quote.
        EXPECT_EQ(fromLine(loaded.lines[1]).pass, QStringLiteral("pa\"ss"));
    }
}

// M(x) * x^32 mod G(x), by long division over the message's bits written out one by one: the CRC rule with
// nothing of the code under test.
std::uint32_t remainderByHand(const std::vector<std::uint8_t>& message, std::uint32_t generator) {
    std::vector<int> bits;
    // Bits are taken most significant first, which is the order with no reflection.
    for (std::uint8_t byte : message) {
        for (int b = 7; b >= 0; --b)
            bits.push_back((byte >> b) & 1);
    }
    // The 32 appended zero bits multiply the message by x^32.
    bits.insert(bits.end(), 32, 0);
    const int degree = 26;  // 0x04C11DB7: its highest set bit is bit 26
    // Wherever the leading bit is 1, the generator's 27 bits (degrees 26..0) are xored in from
    // that bit. The loop stops once fewer than 27 bits remain from i.
    for (std::size_t i = 0; i + degree < bits.size(); ++i) {
        if (bits[i] == 0)
            continue;
        for (int k = 0; k <= degree; ++k)
            bits[i + k] ^= (generator >> (degree - k)) & 1;
    }
    std::uint32_t r = 0;
    // The remainder has degree below 26, so it lies in the last 26 bits.
    for (std::size_t i = bits.size() - degree; i < bits.size(); ++i)
        r = r * 2 + std::uint32_t(bits[i]);
    return r;
}

TEST_F(NetworkFile, TheCodeTakesTheLowEightBitsOfEachCharacterAsRead) {
    // Made by the earlier tool: "\x96" is the en dash U+2013 and "\x80" the euro sign U+20AC in Windows-1252.
    const QByteArray networks =
        "KPN \x96 M2M,internet.kpn,,0,,0,80,1.6 JSON,ws://m2m.example/ocpp/\r\n"
        "Prijs \x80"
        "5,apn,,0,,0,80,1.2 SOAP,ws://h/\r\n";
    // The characters as read count with their low 8 bits: U+2013 as 0x13 and U+20AC as 0xAC, not as the bytes
    // 0x96 and 0x80 the file holds for them.
    std::vector<std::uint8_t> message(networks.begin(), networks.end());
    // The bytes 0x96 and 0x80 in the file are swapped for the low 8 bits of the characters they
    // decode to, before the CRC is worked out by hand.
    const auto dash = std::find(message.begin(), message.end(), 0x96);
    const auto euro = std::find(message.begin(), message.end(), 0x80);
    ASSERT_NE(dash, message.end());
    ASSERT_NE(euro, message.end());
    *dash = 0x13;
    *euro = 0xAC;
    const std::uint32_t r = remainderByHand(message, 0x04C11DB7);
    EXPECT_EQ(r, 0x00C748CBu);
    // 105 characters: 65 and 40 with their CR LF.
    ASSERT_EQ(networks.size(), 0x69);
    // C over the 16 characters "00C748CB00000069": sum 0x35A mod 256 = 0x5A, exclusive-or 0x76.
    const QByteArray sealed = "5A7600C748CB00000069\r\n" + networks;

    writeFile(path, sealed);
    LoadResult loaded;
    QString error;
    ASSERT_TRUE(loadNetworkFile(path, &loaded, &error)) << error.toStdString();
    EXPECT_FALSE(loaded.rejected);
    ASSERT_EQ(loaded.lines.size(), 2);
    EXPECT_EQ(fromLine(loaded.lines[0]).name, QStringLiteral("KPN \u2013 M2M"));
    EXPECT_EQ(fromLine(loaded.lines[1]).name, QStringLiteral("Prijs \u20AC5"));
    // Sealing the loaded lines again gives the file's own integrity line.
    EXPECT_EQ(integrityLine(loaded.lines), QLatin1String(sealed.left(20)));
    // Saved again, the file is the same to the byte, so the earlier tool reads it as its own.
    ASSERT_TRUE(saveNetworkFile(path, loaded.lines, &error)) << error.toStdString();
    EXPECT_EQ(readFile(path), sealed);

    // The same networks sealed over the file's bytes are not the earlier tool's file.
    writeFile(path, "480A003B666B00000069\r\n" + networks);
    ASSERT_TRUE(loadNetworkFile(path, &loaded, &error));
    EXPECT_TRUE(loaded.rejected);
}

TEST_F(NetworkFile, AnyChangeEmptiesTheListAndLeavesTheFileAlone) {
    // The first 22 bytes are the 20-character integrity line and its CR LF; each network line is
    // its text plus 2 bytes of CR LF.
    const QByteArray depotLine = kSealed.mid(22, kDepot.size() + 2),
                     homeLine = kSealed.mid(22 + depotLine.size());
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"one character of a network", QByteArray(kSealed).replace("apn.depot", "apn.Depot")},
        {"C", QByteArray(kSealed).replace(0, 1, "6")},
        {"R", QByteArray(kSealed).replace(11, 1, "E")},
        {"L", QByteArray(kSealed).replace(19, 1, "A")},
        {"a network removed", kSealed.left(22) + depotLine},
        {"a network added", kSealed + "zeta,apn,,0,,0,80,1.2 SOAP,ws://z/\r\n"},
        {"networks swapped", kSealed.left(22) + homeLine + depotLine},
        {"integrity line only", kSealed.left(22)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.bytes);
        LoadResult loaded;
        QString error;
        ASSERT_TRUE(loadNetworkFile(path, &loaded, &error)) << error.toStdString();
        EXPECT_TRUE(loaded.rejected);
        // A rejected file yields no lines at all, not the lines that still look right.
        EXPECT_TRUE(loaded.lines.isEmpty());
        // Loading never rewrites a rejected file.
        EXPECT_EQ(readFile(path), c.bytes);
    }
}

TEST_F(NetworkFile, ResealMarkerSealsTheLinesThatFollowIt) {
    const struct {
        const char* name;
        QByteArray bytes, sealed;
        QStringList lines;
    } cases[] = {
        {"networks out of order, with the sentinel",
         "RESEAL-STATIONDESK!\r\n" + kHome.toLatin1() + "\r\n,,,0,,0,,,\r\n" + kDepot.toLatin1() + "\n",
         kSealed,
         {kDepot, kHome}},
        {"marker alone", "RESEAL-STATIONDESK!\r\n", kSealedEmpty, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.bytes);
        LoadResult loaded;
        QString error;
        ASSERT_TRUE(loadNetworkFile(path, &loaded, &error)) << error.toStdString();
        EXPECT_TRUE(loaded.resealed);
        EXPECT_FALSE(loaded.rejected);
        EXPECT_EQ(loaded.lines, c.lines);
        // Resealing writes the sealed form back to disk.
        EXPECT_EQ(readFile(path), c.sealed);

        // The second load finds the file already sealed and leaves it as it is.
        LoadResult again;
        ASSERT_TRUE(loadNetworkFile(path, &again, &error));
        EXPECT_FALSE(again.resealed);
        EXPECT_FALSE(again.rejected);
        EXPECT_EQ(again.lines, c.lines);
    }
}

TEST_F(NetworkFile, SaveSortsSealsAndNeverStoresTheSentinel) {
    const struct {
        const char* name;
        QStringList lines;
        QByteArray bytes;
    } cases[] = {
        {"two networks", {kHome, kSentinelLine, kDepot}, kSealed},
        {"only the sentinel", {kSentinelLine}, kSealedEmpty},
    };
    // The existing file is longer than any result, so an exact byte match shows that the save
    // replaces the file and does not leave old bytes at the end.
    writeFile(path, "an older, longer file that the save replaces whole\r\n" + kSealed + kSealed);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        ASSERT_TRUE(saveNetworkFile(path, c.lines, &error)) << error.toStdString();
        EXPECT_EQ(readFile(path), c.bytes);
    }
}

TEST_F(NetworkFile, NamesWithCommasQuotesAndAccentsSurviveTheFile) {
    NetworkLine odd;
    // é is written as the single Latin-1 byte 0xE9, as the expected bytes below show.
    odd.name = QStringLiteral("Caf\u00E9 \"Noord\", hal 2");
    odd.apnName = QStringLiteral("apn,x");
    odd.userAdjustable = true;
    odd.pass = QStringLiteral("\"");
    odd.ocpp = QStringLiteral("1.6 SOAP");
    const QStringList lines{toLine(odd), kHome};
    QString error;
    ASSERT_TRUE(saveNetworkFile(path, lines, &error)) << error.toStdString();
    // The name is quoted with its quotes doubled, "apn,x" is quoted for its comma, and the lone
    // quote becomes four quote characters.
    EXPECT_TRUE(readFile(path).contains(
        "\r\n\"Caf\xE9 \"\"Noord\"\", hal 2\",\"apn,x\",,1,\"\"\"\",0,,1.6 SOAP,\r\n"));

    LoadResult loaded;
    ASSERT_TRUE(loadNetworkFile(path, &loaded, &error)) << error.toStdString();
    ASSERT_FALSE(loaded.rejected);
    ASSERT_EQ(loaded.lines.size(), 2);
    // Every field reads back as it was set.
    EXPECT_EQ(fromLine(loaded.lines[0]).fields(), odd.fields());
}

TEST_F(NetworkFile, AChangeKeepsAFileThatFailedItsCheckBeforeReplacingIt) {
    const QByteArray tampered = QByteArray(kSealed).replace("apn.depot", "apn.Depot");
    writeFile(path, tampered);
    // Adds one network and accepts the change.
    const auto addZeta = [](QStringList& lines, QString*) {
        lines << QStringLiteral("zeta,apn,,0,,0,80,1.2 SOAP,ws://z/");
        return true;
    };
    UpdateResult changed;
    QString error;
    // A change that declines touches nothing, and keeps nothing.
    ASSERT_FALSE(updateNetworkFile(
        path,
        [](QStringList&, QString* refusal) {
            *refusal = QStringLiteral("no");
            return false;
        },
        &changed, &error));
    EXPECT_EQ(changed.refusal, QStringLiteral("no"));
    EXPECT_TRUE(changed.keptAs.isEmpty());
    EXPECT_EQ(readFile(path), tampered);

    // On a file that fails its check, the update first keeps the old bytes beside it under a
    // "rejected-" name with eight and six digits. It then applies the change to an empty list, so
    // only zeta remains.
    ASSERT_TRUE(updateNetworkFile(path, addZeta, &changed, &error)) << error.toStdString();
    EXPECT_EQ(QFileInfo(changed.keptAs).fileName().left(21), QStringLiteral("network.dat.rejected-"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^network\\.dat\\.rejected-\\d{8}-\\d{6}$"))
                    .match(QFileInfo(changed.keptAs).fileName())
                    .hasMatch())
        << changed.keptAs.toStdString();
    EXPECT_EQ(QFileInfo(changed.keptAs).dir(), QFileInfo(path).dir());
    EXPECT_EQ(readFile(changed.keptAs), tampered);
    EXPECT_EQ(changed.lines, QStringList{QStringLiteral("zeta,apn,,0,,0,80,1.2 SOAP,ws://z/")});
    LoadResult loaded;
    ASSERT_TRUE(loadNetworkFile(path, &loaded, &error));
    EXPECT_FALSE(loaded.rejected);
    EXPECT_EQ(loaded.lines, changed.lines);

    // The file passes its check now: the next change keeps nothing more.
    UpdateResult again;
    ASSERT_TRUE(updateNetworkFile(path, addZeta, &again, &error));
    EXPECT_TRUE(again.keptAs.isEmpty());
    // Exactly one kept copy exists, from the first change.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.rejected-*")}).size(), 1);
    // No ".lock" file is left after the update.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".lock")));
}

TEST_F(NetworkFile, AChangeWorksOnWhatTheFileHoldsNotOnWhatWasLoaded) {
    writeFile(path, kSealed);
    LoadResult loaded;
    QString error;
    ASSERT_TRUE(loadNetworkFile(path, &loaded, &error));
    // Another program removes one network and adds one after this load.
    const QString other = QStringLiteral("other,apn,,0,,0,80,1.2 SOAP,ws://o/");
    ASSERT_TRUE(saveNetworkFile(path, {kHome, other}, &error));
    UpdateResult changed;
    ASSERT_TRUE(updateNetworkFile(
        path,
        [](QStringList& lines, QString*) {
            lines << QStringLiteral("mine,apn,,0,,0,80,1.2 SOAP,ws://m/");
            return true;
        },
        &changed, &error))
        << error.toStdString();
    // The result is sorted ignoring case: home, mine, other.
    const QStringList expected{kHome, QStringLiteral("mine,apn,,0,,0,80,1.2 SOAP,ws://m/"), other};
    EXPECT_EQ(changed.lines, expected);
    ASSERT_TRUE(loadNetworkFile(path, &loaded, &error));
    EXPECT_EQ(loaded.lines, expected);
}

TEST_F(NetworkFile, SaveRefusesLinesThatWouldNotReadBackAsTheyAre) {
    writeFile(path, kSealed);
    const struct {
        const char* name;
        QString line;
    } cases[] = {
        {"line feed", QStringLiteral("a\nb,apn,,0,,0,80,1.2 SOAP,ws://h/")},
        {"carriage return", QStringLiteral("a\rb,apn,,0,,0,80,1.2 SOAP,ws://h/")},
        {"beyond the code page", QStringLiteral("\u03A9mega,apn,,0,,0,80,1.2 SOAP,ws://h/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // The save fails and names the problem, and the file on disk stays as it was.
        EXPECT_FALSE(saveNetworkFile(path, {kHome, c.line}, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("Cannot write the network file"))) << error.toStdString();
        EXPECT_EQ(readFile(path), kSealed);
    }
}

TEST_F(NetworkFile, AMissingFileIsAnEmptyListUntilTheFirstChangeCreatesIt) {
    LoadResult loaded;
    QString error;
    ASSERT_TRUE(loadNetworkFile(path, &loaded, &error)) << error.toStdString();
    EXPECT_TRUE(loaded.missing);
    EXPECT_TRUE(loaded.lines.isEmpty());
    // Loading a missing file creates nothing, not even hidden or temporary entries.
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    UpdateResult changed;
    // An update on a missing file starts from an empty list and creates the file.
    ASSERT_TRUE(updateNetworkFile(
        path,
        [](QStringList& lines, QString*) {
            lines << kHome;
            return true;
        },
        &changed, &error))
        << error.toStdString();
    LoadResult again;
    ASSERT_TRUE(loadNetworkFile(path, &again, &error));
    EXPECT_FALSE(again.missing);
    EXPECT_FALSE(again.rejected);
    EXPECT_EQ(again.lines, QStringList{kHome});

    // An empty file is a valid empty list.
    writeFile(path, QByteArray());
    ASSERT_TRUE(loadNetworkFile(path, &again, &error));
    EXPECT_FALSE(again.missing);
    EXPECT_FALSE(again.rejected);
    EXPECT_TRUE(again.lines.isEmpty());

    // Where it could never be created, that is said on loading.
    const QString nowhere = dir.filePath(QStringLiteral("no/such/dir/network.dat"));
    error.clear();
    EXPECT_FALSE(loadNetworkFile(nowhere, &loaded, &error));
    // Loading reports that the file cannot be created at this path, with the file name in the
    // message.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot create the network file")));
    EXPECT_TRUE(error.contains(QStringLiteral("network.dat"))) << error.toStdString();
}

TEST(NetworkLine, QuotesOnlyFieldsWithACommaOrAQuote) {
    const struct {
        QStringList fields;
        QString line;
    } cases[] = {
        {{"Home", "internet", "", "0", "", "0", "80", "1.6 JSON", "ws://x/ocpp/"},
         "Home,internet,,0,,0,80,1.6 JSON,ws://x/ocpp/"},
        {{"Depot, north", "a", "u", "1", "p w", "1", "", "", ""}, "\"Depot, north\",a,u,1,p w,1,,,"},
        {{"The \"big\" one", "a,\"b\"", "\"", "0", "", "0", "", "", ""},
         "\"The \"\"big\"\" one\",\"a,\"\"b\"\"\",\"\"\"\",0,,0,,,"},
        {{"", "", "", "0", "", "0", "", "", ""}, ",,,0,,0,,,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // Each case is checked both ways: fields to line and line back to fields.
        EXPECT_EQ(joinFields(c.fields), c.line);
        EXPECT_EQ(splitFields(c.line), c.fields);
        EXPECT_EQ(toLine(NetworkLine::fromFields(c.fields)), c.line);
        EXPECT_EQ(fromLine(c.line).fields(), c.fields);
    }
}

TEST(NetworkLine, SplitsLinesItDidNotWrite) {
    const struct {
        QString line;
        QStringList fields;
    } cases[] = {
        {"", {""}},
        {"a,,b,", {"a", "", "b", ""}},
        {"\"open,to the end", {"open,to the end"}},
        {"\"a\"x,b", {"ax", "b"}},
        {"a\"b,c", {"a\"b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(splitFields(c.line), c.fields);
    }
    // Fields missing from a short line are filled in: the sixth becomes "0" and the others become
    // empty.
    const NetworkLine short_ = fromLine(QStringLiteral("Only,apn,,1"));
    EXPECT_EQ(short_.fields(), QStringList({"Only", "apn", "", "1", "", "0", "", "", ""}));
}

TEST(NetworkLine, WithoutNameStartsAtTheCommaAfterTheName) {
    const struct {
        QString line, rest;
    } cases[] = {
        {kHome, kHome.mid(4)},
        {kDepot, kDepot.mid(14)},
        {",,,0,,0,,,", ",,,0,,0,,,"},
        {"lonely", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(withoutName(c.line), c.rest);
    }
}

TEST(NetworkLine, SortIgnoresCaseAndGivesOneOrderForAnyInput) {
    // The expected order puts "_x" first, and places each uppercase name before the lowercase one
    // it equals when case is ignored.
    const QStringList sorted{"_x", "A", "a", "ab", "B", "b", "c"};
    QStringList input = sorted;
    std::sort(input.begin(), input.end());
    // All 5040 orders of the seven names must sort to the same list.
    do {
        QStringList lines = input;
        sortLines(lines);
        ASSERT_EQ(lines, sorted) << input.join(' ').toStdString();
    } while (std::next_permutation(input.begin(), input.end()));
}

}  // namespace
}  // namespace sd::network
