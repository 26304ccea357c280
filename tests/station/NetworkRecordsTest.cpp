// The station's network records by firmware range, the URL split and the field limits.
#include "station/NetworkRecords.h"

#include <QByteArray>

#include <optional>
#include <tuple>

#include <gtest/gtest.h>

namespace sd::network {
namespace {

// A stored field as the station holds it: length byte, the characters, 0x00 up to the width.
QByteArray field(const QByteArray& text, int width) {
    // The length byte counts every character of the text, quotes included when the caller passes
    // them, and zeros fill the rest: field("\"80\"", 12) gives 04, the four characters, then seven
    // 00 bytes.
    QByteArray out(1, char(text.size()));
    out += text;
    out.append(QByteArray(width - out.size(), '\0'));
    return out;
}

// The station's records travel as hex text, two characters per byte; bytes turns such text into
// the raw block and hex turns a block back, in upper case so it compares equal to the literal
// records these tests expect.
QByteArray bytes(const QString& hex) {
    return QByteArray::fromHex(hex.toLatin1());
}
QString hex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// Firmware numbers fall into three ranges: below 256, 256 to 1023, and 1024 up. The cases take
// both ends of each lower range, so a shifted boundary shows as a failed case, and 0xFFFFFFFF
// shows that the top of unsigned still gets the widest layout.
TEST(NetworkRecords, LayoutByFirmwareRange) {
    struct Case {
        unsigned sw;
        Layout expect;
    } cases[] = {
        {0, {0x0600, 128, 0x06E0, 16, 0x06F4, 268, 0x0740, 128, 64, 64, 128}},
        {255, {0x0600, 128, 0x06E0, 16, 0x06F4, 268, 0x0740, 128, 64, 64, 128}},
        {256, {0x0100, 256, 0x02E0, 16, 0x02F4, 268, 0x0340, 128, 128, 64, 128}},
        {1023, {0x0100, 256, 0x02E0, 16, 0x02F4, 268, 0x0340, 128, 128, 64, 128}},
        {1024, {0x0200, 256, 0x0460, 16, 0x0474, 524, 0x0500, 256, 128, 128, 256}},
        {0xFFFFFFFF, {0x0200, 256, 0x0460, 16, 0x0474, 524, 0x0500, 256, 128, 128, 256}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sw);
        const Layout l = layoutFor(c.sw);
        const auto e = c.expect;
        // Comparing tuples checks the block addresses and lengths as one and prints every member
        // when any differs; the second comparison covers the URL block and the three field widths.
        EXPECT_EQ(
            std::tie(l.apnAddress, l.apnLength, l.portAddress, l.portLength, l.serverAddress, l.serverLength),
            std::tie(e.apnAddress, e.apnLength, e.portAddress, e.portLength, e.serverAddress,
                     e.serverLength));
        EXPECT_EQ(std::tie(l.urlAddress, l.urlLength, l.apnField, l.hostField, l.urlField),
                  std::tie(e.urlAddress, e.urlLength, e.apnField, e.hostField, e.urlField));
    }
}

// apnBlock and serverBlock are the layout's block lengths, and F, H and U are its APN, host and
// URL field widths; 256 and 1023 are both ends of the middle range.
TEST(NetworkRecords, EncodesAndDecodesTheThreeRecordsInEveryFirmwareRange) {
    struct Case {
        unsigned sw;
        int apnBlock, serverBlock, F, H, U;
    } cases[] = {
        {100, 128, 268, 64, 64, 128},
        {256, 256, 268, 128, 64, 128},
        {1023, 256, 268, 128, 64, 128},
        {1024, 256, 524, 128, 128, 256},
    };
    NetworkValues values;
    values.apnName = QStringLiteral("apn.depot");
    values.user = QStringLiteral("fleet");
    values.pass = QStringLiteral("s3cret");
    values.portModem = QStringLiteral("80");
    values.ocpp = QStringLiteral("1.6 JSON");
    values.url = QStringLiteral("wss://cs.example:9000/ocpp/CP1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sw);
        // toStation gives three hex records in the order APN block, port block, server block, and
        // fromStation takes them back in that same order.
        const QStringList records = toStation(values, c.sw);
        ASSERT_EQ(records.size(), 3);
        const QByteArray apn = bytes(records[0]), port = bytes(records[1]), server = bytes(records[2]);
        // Hex text has two characters per byte, so each record is exactly as long as its block,
        // however much the values leave empty.
        ASSERT_EQ(records[0].size(), 2 * c.apnBlock);
        ASSERT_EQ(records[2].size(), 2 * c.serverBlock);

        // The APN block holds the quoted APN in a field of F bytes, then user and password quoted
        // in F/2 bytes each; below 256 that is 64 + 32 + 32 = 128 bytes, the whole block.
        EXPECT_EQ(apn.mid(0, c.F), field("\"apn.depot\"", c.F));
        EXPECT_EQ(apn.mid(c.F, c.F / 2), field("\"fleet\"", c.F / 2));
        // mid without a length runs to the block's end, which in every range is exactly the
        // password's F/2 bytes.
        EXPECT_EQ(apn.mid(c.F + c.F / 2), field("\"s3cret\"", c.F / 2));
        // Modem port quoted in 12 bytes, then 0xA1 little-endian.
        EXPECT_EQ(records[1], QLatin1String("042238302200000000000000A1000000"));
        EXPECT_EQ(port.size(), 16);
        // The server block is the URL's port quoted in 12 bytes, the quoted host in H, the URL
        // unquoted in U and the host again unquoted in H: 12 + 64 + 128 + 64 = 268 below 1024, and
        // 12 + 128 + 256 + 128 = 524 from 1024.
        EXPECT_EQ(server.mid(0, 12), field("\"9000\"", 12));
        EXPECT_EQ(server.mid(12, c.H), field("\"cs.example\"", c.H));
        EXPECT_EQ(server.mid(12 + c.H, c.U), field("wss://cs.example:9000/ocpp/CP1", c.U));
        EXPECT_EQ(server.mid(12 + c.H + c.U), field("cs.example", c.H));

        // The page reads the URL field on its own, not the whole server block.
        const NetworkValues back =
            fromStation({records[0], records[1], hex(server.mid(12 + c.H, c.U))}, c.sw);
        // No record carries the name, so it comes back empty.
        EXPECT_TRUE(back.name.isEmpty());
        EXPECT_EQ(back.apnName, values.apnName);
        EXPECT_EQ(back.user, values.user);
        EXPECT_EQ(back.pass, values.pass);
        // Values come back without the quotes the encoder put around them.
        EXPECT_EQ(back.portModem, values.portModem);
        EXPECT_EQ(back.ocpp, values.ocpp);
        EXPECT_EQ(back.url, values.url);
    }
}

// The protocol code fills bytes 12 to 15 of the port block; a name outside the five known ones,
// including a known name in another letter case, is written as the 1.2 SOAP code 0C.
TEST(NetworkRecords, OcppCodeIsLittleEndianAndUnknownMeansOnePointTwo) {
    struct Case {
        const char* name;
        const char* codeHex;   // bytes 12..15 of the port block
        const char* readBack;  // the name decoded from those bytes
    } cases[] = {
        {"1.2 SOAP", "0C000000", "1.2 SOAP"},   {"1.5 SOAP", "0F000000", "1.5 SOAP"},
        {"1.5+ SOAP", "10000000", "1.5+ SOAP"}, {"1.6 JSON", "A1000000", "1.6 JSON"},
        {"1.6 SOAP", "A0000000", "1.6 SOAP"},   {"", "0C000000", "1.2 SOAP"},
        {"1.6 json", "0C000000", "1.2 SOAP"},   {"2.0.1", "0C000000", "1.2 SOAP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkValues values;
        values.ocpp = QString::fromLatin1(c.name);
        const QString port = toStation(values, 1024)[1];
        // Hex characters 24 onwards are bytes 12 to 15, the code that follows the 12-byte port
        // field.
        EXPECT_EQ(port.mid(24), QLatin1String(c.codeHex));
        // Only the port record is given; the empty APN and URL records do not keep the code from
        // being read.
        EXPECT_EQ(fromStation({QString(), port, QString()}, 1024).ocpp, QLatin1String(c.readBack));
    }
    // This is a stored port field in hex, 24 characters long; each case appends its own code bytes
    // to it and reads the result with the smallest layout.
    const QString portBlock = hex(field("\"80\"", 12));
    const struct {
        const char* codeHex;
        const char* name;
    } stored[] = {{"000000A1", "1.2 SOAP"}, {"FF000000", "1.2 SOAP"}, {"A0000000FF", "1.6 SOAP"}};
    for (const auto& s : stored) {
        SCOPED_TRACE(s.codeHex);
        EXPECT_EQ(fromStation({QString(), portBlock + QLatin1String(s.codeHex), QString()}, 0).ocpp,
                  QLatin1String(s.name));
    }
}

TEST(NetworkRecords, SplitsTheUrlIntoHostAndPort) {
    struct Case {
        const char* url;
        const char* host;
        const char* port;
    } cases[] = {
        {"wss://cs.example:9000/ocpp/CP1", "cs.example", "9000"},
        {"wss://cs.example/ocpp/CP1", "cs.example", "443"},
        {"ws://cs.example/ocpp/", "cs.example", "80"},
        {"ws://cs.example:8080", "cs.example", "8080"},
        {"http://10.0.0.1/ocpp", "10.0.0.1", "80"},
        {"https://cs.example", "cs.example", "443"},
        {"WSS://CS.Example:9001/ocpp", "CS.Example", "9001"},
        {"Http://cs.example/x", "cs.example", "80"},
        {"ws://cs.example/path:77", "cs.example", "80"},
        {"cs.example:81/ocpp", "cs.example", "81"},
        {"cs.example", "cs.example", ""},
        {"ftp://cs.example", "ftp", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const UrlParts parts = splitUrl(QString::fromLatin1(c.url));
        EXPECT_EQ(parts.host, QLatin1String(c.host));
        EXPECT_EQ(parts.port, QLatin1String(c.port));
    }
}

// Only the four schemes followed by :// count, in any letter case; an empty host after :// still
// counts, while a single slash, a leading blank or a missing scheme does not.
TEST(NetworkRecords, KnowsTheFourSchemesInAnyCase) {
    const struct {
        const char* url;
        bool known;
    } cases[] = {
        {"http://a", true}, {"HTTPS://a", true}, {"Ws://a", true},    {"wsS://a", true}, {"ws://", true},
        {"ftp://a", false}, {"wss:/a", false},   {" wss://a", false}, {"a", false},      {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(hasKnownScheme(QString::fromLatin1(c.url)), c.known);
    }
}

// encodeField writes the length byte and the characters, then pads with zeros. Text longer than
// the width is still written whole, so abcd in 4 bytes gives five bytes rather than a cut value.
TEST(NetworkRecords, FieldIsPaddedUpToItsWidthAndNeverCut) {
    const struct {
        const char* text;
        int width;
        const char* hex;
    } cases[] = {
        {"", 4, "00000000"},       {"ab", 4, "02616200"},           {"abc", 4, "03616263"},
        {"abcd", 4, "0461626364"}, {"abcdef", 4, "06616263646566"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(encodeField(QString::fromLatin1(c.text), c.width), QLatin1String(c.hex));
    }
    // encodeQuoted counts both quotes in the length byte, 4 for a and é, writes é as the single
    // byte E9, and pads to six bytes.
    EXPECT_EQ(encodeQuoted(QStringLiteral("a\xE9"), 6), QStringLiteral("042261E92200"));
}

// A quoted value needs its length plus three bytes (the length byte and two quotes), and an
// unquoted one its length plus one. So 9 quoted fills 12 exactly while 10 needs 13, 127 unquoted
// fits in 128, and an empty quoted value still needs 3.
TEST(NetworkRecords, FitsExactlyWhenTheEncodedFieldStaysWithinItsWidth) {
    const struct {
        int length, width;
        bool quoted, fits;
    } cases[] = {
        {9, 12, true, true},     {10, 12, true, false},    {61, 64, true, true},    {62, 64, true, false},
        {125, 128, true, true},  {126, 128, true, false},  {127, 128, false, true}, {128, 128, false, false},
        {255, 256, false, true}, {256, 256, false, false}, {0, 3, true, true},      {0, 2, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " in " << c.width << (c.quoted ? " quoted" : ""));
        const QString value(c.length, QLatin1Char('x'));
        EXPECT_EQ(fits(value, c.width, c.quoted), c.fits);
        const QString encoded = c.quoted ? encodeQuoted(value, c.width) : encodeField(value, c.width);
        // fits must agree with the encoders: a value fits exactly when its encoding, at two hex
        // characters per byte, stays within the width.
        EXPECT_EQ(encoded.size() <= 2 * c.width, c.fits);
    }
    // A character that is no byte does not fit, however short.
    EXPECT_FALSE(fits(QStringLiteral("\u20AC"), 64, true));
    // U+00FF is the largest character a single byte holds, so it fits where the euro sign does
    // not.
    EXPECT_TRUE(fits(QStringLiteral("\u00FF"), 64, true));
}

TEST(NetworkRecords, LengthByteLargerThanItsFieldRunsOnToTheRecordsEnd) {
    // Firmware below 256: APN field 64, user 32 from 64, password 32 from 96, a 128-byte block.
    QByteArray apn = field('"' + QByteArray(62, 'a'), 64) + field("\"bc\"", 32) + field("\"p\"", 32);
    apn[0] = char(68);  // two characters past the quote into the user field's first four bytes
    QByteArray openPass = apn;
    // A length byte of 0xFF in the password field asks for far more than the 31 bytes left in the
    // block.
    openPass[96] = char(0xFF);
    QByteArray url(128, 'u');
    // The URL field is unquoted, so a length byte of 0xFF returns all 127 bytes after it.
    url[0] = char(0xFF);
    QByteArray port = field("\"12\"", 12) + QByteArray::fromHex("A0000000");
    // A length of 40 in the port field reads past its 12 bytes into the code bytes, up to the end
    // of the 16-byte block.
    port[0] = char(40);

    const NetworkValues a = fromStation({hex(apn), hex(port), hex(url)}, 0);
    // Bytes 1 to 68 are read, including the user field's length byte 4, its quote and bc. The
    // opening quote and the closing quote at byte 68 are dropped, and the user is still read from
    // its own field at 64.
    EXPECT_EQ(a.apnName, QString(62, QLatin1Char('a')) + QChar(4) + QStringLiteral("\"bc"));
    EXPECT_EQ(a.user, QStringLiteral("bc"));
    EXPECT_EQ(a.pass, QStringLiteral("p"));
    EXPECT_EQ(a.url, QString(127, QLatin1Char('u')));
    // The 15 bytes after the length byte come back less the opening quote: 12, the closing quote,
    // seven zeros, A0 and three zeros, 14 characters. The code at bytes 12 to 15 is still read on
    // its own.
    EXPECT_EQ(a.portModem,
              QStringLiteral("12\"") + QString(7, QChar(0)) + QChar(0xA0) + QString(3, QChar(0)));
    EXPECT_EQ(a.ocpp, QStringLiteral("1.6 SOAP"));

    const NetworkValues b = fromStation({hex(openPass), QString(), QString()}, 0);
    // Cut at the block's end, the 31 bytes after the length byte come back less the opening quote,
    // so the closing quote and 28 zero bytes stay in the value.
    EXPECT_EQ(b.pass, QStringLiteral("p\"") + QString(28, QChar(0)));

    // Fields never written (a fresh station) hold no text.
    const NetworkValues erased = fromStation(
        {hex(QByteArray(128, char(0xFF))), hex(QByteArray(16, char(0xFF))), hex(QByteArray(128, char(0xFF)))},
        0);
    EXPECT_EQ(erased.apnName, QString());
    EXPECT_EQ(erased.pass, QString());
    EXPECT_EQ(erased.portModem, QString());
    EXPECT_EQ(erased.url, QString());

    // Records shorter than their blocks, even a single byte long, give no text and no error.
    // Without the four code bytes the protocol falls back to 1.2 SOAP, and so does an empty list
    // of records.
    const NetworkValues none =
        fromStation({QStringLiteral("FF22"), QStringLiteral("03"), QStringLiteral("0A")}, 2000);
    EXPECT_TRUE(none.apnName.isEmpty());
    EXPECT_TRUE(none.user.isEmpty());
    EXPECT_TRUE(none.portModem.isEmpty());
    EXPECT_EQ(none.ocpp, QStringLiteral("1.2 SOAP"));
    EXPECT_TRUE(none.url.isEmpty());
    EXPECT_EQ(fromStation({}, 0).ocpp, QStringLiteral("1.2 SOAP"));
}

// A quoted field needs a length of at least 3 to hold any character between its quotes; 0, 1 and 2
// all read as empty even though the field's bytes hold xy.
TEST(NetworkRecords, ShortLengthBytesGiveEmptyQuotedValues) {
    for (int n : {0, 1, 2}) {
        SCOPED_TRACE(n);
        QByteArray apn = field("\"xy\"", 64) + QByteArray(64, '\0');
        apn[0] = char(n);
        EXPECT_TRUE(fromStation({hex(apn)}, 0).apnName.isEmpty());
    }
}

// checkValues weighs each field against the editors' length limits, which are the same in every
// range, and against the station's field widths in the firmware's layout. It also checks control
// characters, code pages, the port's digits, the OCPP name and the URL's scheme, server and port.
TEST(NetworkValues, RefusesWhatTheFileTheEditorsOrTheStationCannotHold) {
    const NetworkValues good{QStringLiteral("Depot"),
                             QStringLiteral("apn.depot"),
                             QString(),
                             QString(),
                             QStringLiteral("80"),
                             QStringLiteral("1.6 JSON"),
                             QStringLiteral("wss://cs.example:9000/ocpp")};
    const auto text = [](int n, char c = 'a') { return QString(n, QLatin1Char(c)); };
    const auto url = [](int length) {  // a URL of exactly this length
        const QString head = QStringLiteral("ws://h/");
        return head + QString(length - head.size(), QLatin1Char('p'));
    };
    // There is no path, so the whole server name is length characters. A 64-byte quoted host field
    // holds 61, so 62 is refused below 1024 and accepted from 1024, where the field is 128.
    const auto host = [](int length) { return QStringLiteral("ws://") + QString(length, QLatin1Char('h')); };
    // Pointers to members let each case name the one field of its copy that it replaces.
    QString NetworkValues::*const name = &NetworkValues::name;
    QString NetworkValues::*const apn = &NetworkValues::apnName;
    QString NetworkValues::*const user = &NetworkValues::user;
    QString NetworkValues::*const pass = &NetworkValues::pass;
    QString NetworkValues::*const port = &NetworkValues::portModem;
    QString NetworkValues::*const ocpp = &NetworkValues::ocpp;
    QString NetworkValues::*const urlOf = &NetworkValues::url;
    const QString control = QStringLiteral("holds a line break or another control character");
    struct Case {
        const char* name;
        QString NetworkValues::*value;
        QString text;
        unsigned sw;
        std::optional<Field> refused;
        QString reason;
    } cases[] = {
        {"line break in the APN", apn, QStringLiteral("apn\r\nx"), 1024, Field::ApnName, control},
        {"line feed in the name", name, QStringLiteral("De\npot"), 1024, Field::Name, control},
        {"tab in the user", user, QStringLiteral("u\tx"), 1024, Field::User, control},
        {"0x1F in the password", pass, QStringLiteral("p\x1F"), 1024, Field::Pass, control},
        {"control character in the URL", urlOf, QStringLiteral("ws://h/\x01"), 1024, Field::Url, control},
        {"a space is no control character", pass, QStringLiteral("p w"), 1024, {}, {}},
        {"name beyond the file's code page", name, QStringLiteral("\u03A9mega"), 1024, Field::Name,
         QStringLiteral("holds a character the network file cannot store (\"\u03A9\")")},
        {"euro sign in the name", name, QStringLiteral("Prijs \u20AC5"), 1024, {}, {}},
        {"euro sign in the APN", apn, QStringLiteral("\u20AC"), 1024, Field::ApnName,
         QStringLiteral("holds a character the charge station cannot store (\"\u20AC\")")},
        {"accent in the password", pass, QStringLiteral("caf\u00E9"), 1024, {}, {}},
        // The editors' lengths, then the station's fields of the firmware.
        {"name of 62", name, text(62), 1024, {}, {}},
        {"name of 63", name, text(63), 1024, Field::Name, QStringLiteral("is longer than 62 characters")},
        {"APN of 62", apn, text(62), 1024, {}, {}},
        {"APN of 200", apn, text(200), 1024, Field::ApnName, QStringLiteral("is longer than 62 characters")},
        {"APN of 61 below 256", apn, text(61), 255, {}, {}},
        {"APN of 62 below 256", apn, text(62), 255, Field::ApnName,
         QStringLiteral("does not fit the station's field of 64 bytes")},
        {"user of 30", user, text(30), 256, {}, {}},
        {"user of 31", user, text(31), 256, Field::User, QStringLiteral("is longer than 30 characters")},
        {"user of 29 below 256", user, text(29), 255, {}, {}},
        {"user of 30 below 256", user, text(30), 255, Field::User,
         QStringLiteral("does not fit the station's field of 32 bytes")},
        {"password of 31", pass, text(31), 1024, Field::Pass, QStringLiteral("is longer than 30 characters")},
        {"URL of 126", urlOf, url(126), 1024, {}, {}},
        {"URL of 127", urlOf, url(127), 1024, Field::Url, QStringLiteral("is longer than 126 characters")},
        {"URL of 300", urlOf, url(300), 1024, Field::Url, QStringLiteral("is longer than 126 characters")},
        {"server name of 61 below 1024", urlOf, host(61), 1023, {}, {}},
        {"server name of 62 below 1024", urlOf, host(62), 1023, Field::Url,
         QStringLiteral("has a server name that does not fit the station's field of 64 bytes")},
        {"server name of 62 from 1024", urlOf, host(62), 1024, {}, {}},
        {"port of 5 digits", port, QStringLiteral("65535"), 1024, {}, {}},
        {"port of 6 digits", port, QStringLiteral("123456"), 1024, Field::PortModem,
         QStringLiteral("is longer than 5 characters")},
        {"port with a letter", port, QStringLiteral("8o"), 1024, Field::PortModem,
         QStringLiteral("must be a number of 1 to 5 digits")},
        {"empty port", port, QString(), 1024, Field::PortModem,
         QStringLiteral("must be a number of 1 to 5 digits")},
        {"signed port", port, QStringLiteral("-80"), 1024, Field::PortModem,
         QStringLiteral("must be a number of 1 to 5 digits")},
        {"unknown OCPP version", ocpp, QStringLiteral("2.0"), 1024, Field::Ocpp,
         QStringLiteral("must be one of: 1.2 SOAP, 1.5 SOAP, 1.5+ SOAP, 1.6 JSON, 1.6 SOAP")},
        {"empty APN", apn, QString(), 1024, Field::ApnName, QStringLiteral("must not be empty")},
        {"empty URL", urlOf, QString(), 1024, Field::Url, QStringLiteral("must not be empty")},
        {"other scheme", urlOf, QStringLiteral("ftp://h/"), 1024, Field::Url,
         QStringLiteral("must start with http://, https://, ws:// or wss://")},
        {"upper-case scheme", urlOf, QStringLiteral("WSS://H:9000/x"), 1024, {}, {}},
        {"no server", urlOf, QStringLiteral("ws:///ocpp"), 1024, Field::Url,
         QStringLiteral("names no server")},
        {"port of the URL not a number", urlOf, QStringLiteral("ws://h:9o00/"), 1024, Field::Url,
         QStringLiteral("has a port that is not a number of 1 to 5 digits")},
        {"empty port of the URL", urlOf, QStringLiteral("ws://h:/"), 1024, Field::Url,
         QStringLiteral("has a port that is not a number of 1 to 5 digits")},
    };
    EXPECT_TRUE(checkValues(good, widestLayout()).empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkValues v = good;
        // Each case starts from a copy of good, so only the one changed field can be refused.
        v.*c.value = c.text;
        const auto problems = checkValues(v, layoutFor(c.sw));
        if (!c.refused) {
            // describe turns any unexpected problems into the failure message.
            EXPECT_TRUE(problems.empty()) << describe(problems).toStdString();
            continue;
        }
        // A value above the editors' limit, such as an APN of 200, is reported once as too long
        // and not again for the station's field.
        ASSERT_EQ(problems.size(), 1u) << describe(problems).toStdString();
        EXPECT_EQ(problems[0].field, *c.refused);
        EXPECT_EQ(problems[0].reason, c.reason);
    }
}

TEST(NetworkValues, NamesEveryFieldThatFailsOnALineOfItsOwn) {
    const NetworkValues bad{
        QStringLiteral("a\nb"),   QString(), QStringLiteral("u"), QString(), QString(), QStringLiteral("x"),
        QStringLiteral("ws://h/")};
    EXPECT_EQ(
        describe(checkValues(bad, widestLayout())),
        QStringLiteral("Name: holds a line break or another control character\r\n"
                       "APN Name: must not be empty\r\n"
                       "Port On Modem: must be a number of 1 to 5 digits\r\n"
                       "OCPP Version: must be one of: 1.2 SOAP, 1.5 SOAP, 1.5+ SOAP, 1.6 JSON, 1.6 SOAP"));
    const Layout widest = widestLayout();
    // The widest layout takes the field widths of firmware 1024 and up.
    EXPECT_EQ(std::tie(widest.apnField, widest.hostField, widest.urlField), std::make_tuple(128, 128, 256));
}

}  // namespace
}  // namespace sd::network
