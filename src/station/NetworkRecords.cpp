/*
 * Converts a network's values to and from the three hex records a ChargePoint holds (APN block,
 * port block, server block), using the field layout of the station's firmware. It also checks the
 * values against the editors' limits and the station's field widths, splits a server URL into host
 * and port, and maps OCPP names to codes and back. Each text field is stored as a length byte
 * followed by its characters. Quoted fields also count their two quotes in that length.
 */
#include "station/NetworkRecords.h"

#include "link/Conversie.h"
#include "link/ProtocolDecoder.h"
#include "link/VersionTable.h"
#include "platform/AnsiText.h"

#include <algorithm>
#include <iterator>

namespace sd::network {

namespace {

// One row of kLayouts: the layout applies to firmware from fromVersion on, and layoutFor picks the
// row through rowForVersion.
struct VersionLayout {
    unsigned fromVersion;
    Layout layout;
};
// Where the ChargePoint keeps the network blocks, newest firmware first. The URL field is the third field of
// the server block (at 12 + H).
constexpr std::array<VersionLayout, 3> kLayouts{{
    {1024, {0x0200, 256, 0x0460, 16, 0x0474, 524, 0x0500, 256, 128, 128, 256}},
    {256, {0x0100, 256, 0x02E0, 16, 0x02F4, 268, 0x0340, 128, 128, 64, 128}},
    {0, {0x0600, 128, 0x06E0, 16, 0x06F4, 268, 0x0740, 128, 64, 64, 128}},
}};

// The communication log masks the APN user and password by address, of the firmware it saw: its table must
// hold both fields of every layout here, from the same firmware on.
constexpr bool logMasksApnSecrets() {
    // Each layout must have exactly one log range for the same firmware that covers the user and
    // password halves of the APN block, from apnAddress + apnField to apnAddress + 2 * apnField.
    // The counts must also match, so the table holds no extra ranges.
    for (const VersionLayout& v : kLayouts) {
        const Layout& l = v.layout;
        bool covered = false;
        for (const protocol::SecretRange& r : protocol::kApnSecretRanges)
            covered = covered || (r.fromVersion == v.fromVersion && r.from == l.apnAddress + l.apnField &&
                                  r.to == l.apnAddress + 2 * l.apnField);
        if (!covered)
            return false;
    }
    return std::size(protocol::kApnSecretRanges) == kLayouts.size();
}
// Checked at compile time: changing a layout without the log's table stops the build.
static_assert(logMasksApnSecrets(), "the log's APN ranges differ from the network layouts");

struct Scheme {
    const char* prefix;
    const char* port;
};
// Checked one after the other on what the previous ones left, http:// first.
constexpr std::array<Scheme, 4> kSchemes{{
    {"http://", "80"},
    {"https://", "443"},
    {"ws://", "80"},
    {"wss://", "443"},
}};

// Used when a name has no code, so toStation always writes a known code.
constexpr quint32 kDefaultOcppCode = kOcppVersions[0].code;
// The OCPP code follows the modem port field in the port block.
constexpr qsizetype kOcppOffset = kPortField;
constexpr QChar kQuote = u'"';

bool startsWithScheme(const QString& text, const Scheme& scheme) {
    const QLatin1String prefix(scheme.prefix);
    return text.left(prefix.size()).toLower() == prefix;
}

// One character per byte of the record; an odd last digit is ignored.
QString bytesOf(const QString& hex) {
    QString bytes;
    bytes.reserve(hex.size() / 2);
    // Each pair of hex digits becomes one character whose code is that byte. For example, "41FF"
    // gives 'A' followed by U+00FF.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        bytes += QChar(static_cast<char16_t>(HexToInt(hex.mid(i, 2))));
    return bytes;
}

// A field never written (a fresh station) reads FF from its length byte on: it holds no text. A length byte
// of FF before written bytes is a length like any other.
constexpr char16_t kErased = 0xFF;
int lengthByteAt(const QString& record, qsizetype offset) {
    if (offset >= record.size())
        return 0;
    // For example, FF FF or FF at the very end reads as length 0, but FF followed by 41 reads as
    // length 255.
    const bool erased = record.at(offset).unicode() == kErased &&
                        (offset + 1 >= record.size() || record.at(offset + 1).unicode() == kErased);
    return erased ? 0 : record.at(offset).unicode();
}

// A length byte larger than its field runs on into the following fields, but never past the record.
QString charsAt(const QString& record, qsizetype from, qsizetype count) {
    // QString::mid stops at the end of the record, so a length byte that is too large yields the
    // rest of the record.
    if (count <= 0 || from >= record.size())
        return {};
    return record.mid(from, count);
}

QString quotedAt(const QString& record, qsizetype offset) {
    const int n = lengthByteAt(record, offset);
    // The length counts both quotes, so a length of 2 ("") or less holds no value. For `"abc"`, n
    // = 5, and the text read is 3 characters starting after the length byte and the opening quote.
    return n < 3 ? QString() : charsAt(record, offset + 2, n - 2);
}

// Unquoted: the characters follow the length byte directly.
QString plainAt(const QString& record, qsizetype offset) {
    return charsAt(record, offset + 1, lengthByteAt(record, offset));
}

struct FieldInfo {
    Field field;
    const char* caption;
    int editorLimit;
};
// Indexed by Field's value in infoOf, so the order must match the enum. An editorLimit of 0 means
// no length check.
constexpr std::array<FieldInfo, 7> kFields{{
    {Field::Name, "Name", 62},
    {Field::ApnName, "APN Name", 62},
    {Field::User, "APN User", 30},
    {Field::Pass, "APN Password", 30},
    {Field::PortModem, "Port On Modem", 5},
    {Field::Ocpp, "OCPP Version", 0},  // a combo box: its names are the rule
    {Field::Url, "Server URL", 126},
}};
constexpr qsizetype kMaxPortDigits = 5;

const FieldInfo& infoOf(Field field) {
    return kFields[static_cast<std::size_t>(field)];
}

// Digits only, from 1 to 5 of them: "0" and "99999" pass, while "" and "8o" fail.
bool isPortNumber(const QString& text) {
    return !text.isEmpty() && text.size() <= kMaxPortDigits &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Returns the first character for which bad is true, as a one-character string, or an empty string
// when none is.
QString firstOf(const QString& text, bool (*bad)(QChar)) {
    const auto* it = std::find_if(text.begin(), text.end(), bad);
    return it == text.end() ? QString() : QString(*it);
}

}  // namespace

// The name never reaches the station; every other value must be bytes for it.
QString checkText(Field field, const QString& text) {
    // The faults are checked in order (control character, Windows-1252, above 0xFF, length), and
    // only the first one found is reported.
    if (!firstOf(text, [](QChar c) { return c.unicode() < 0x20; }).isEmpty())
        return QStringLiteral("holds a line break or another control character");
    for (QChar c : text) {
        if (!fitsWindows1252(QString(c)))
            return QStringLiteral("holds a character the network file cannot store (\"%1\")").arg(c);
    }
    // The name is allowed any Windows-1252 character. Other values must have codes up to 0xFF,
    // because the station stores one byte per character.
    if (field != Field::Name) {
        const QString wide = firstOf(text, [](QChar c) { return c.unicode() > 0xFF; });
        if (!wide.isEmpty())
            return QStringLiteral("holds a character the charge station cannot store (\"%1\")").arg(wide);
    }
    if (infoOf(field).editorLimit > 0 && text.size() > infoOf(field).editorLimit)
        return QStringLiteral("is longer than %1 characters").arg(infoOf(field).editorLimit);
    return {};
}

namespace {

QString noRoom(int width) {
    return QStringLiteral("does not fit the station's field of %1 bytes").arg(width);
}

QString urlProblem(const QString& url, const Layout& l) {
    if (url.isEmpty())
        return QStringLiteral("must not be empty");
    if (!hasKnownScheme(url))
        return QStringLiteral("must start with http://, https://, ws:// or wss://");
    if (!fits(url, l.urlField, false))
        return noRoom(l.urlField);
    const UrlParts parts = splitUrl(url);
    if (parts.host.isEmpty())
        return QStringLiteral("names no server");
    if (!fits(parts.host, l.hostField, true))
        return QStringLiteral("has a server name that does not fit the station's field of %1 bytes")
            .arg(l.hostField);
    if (!isPortNumber(parts.port))
        return QStringLiteral("has a port that is not a number of 1 to 5 digits");
    return {};
}

QString ocppNames() {
    QStringList names;
    for (const auto& v : kOcppVersions)
        names << QLatin1String(v.name);
    return names.join(QStringLiteral(", "));
}

}  // namespace

QString caption(Field field) {
    return QLatin1String(infoOf(field).caption);
}

int editorLimit(Field field) {
    return infoOf(field).editorLimit;
}

std::vector<FieldProblem> checkValues(const NetworkValues& v, const Layout& l) {
    const auto quotedIn = [](const QString& value, int width) {
        return fits(value, width, true) ? QString() : noRoom(width);
    };
    // Each field's own rule is worked out before the loop. The user and password each get half of
    // apnField, as toStation stores them. The name has no rule beyond checkText.
    const struct {
        Field field;
        const QString& text;
        QString problem;
    } checks[] = {
        {Field::Name, v.name, {}},
        {Field::ApnName, v.apnName,
         v.apnName.isEmpty() ? QStringLiteral("must not be empty") : quotedIn(v.apnName, l.apnField)},
        {Field::User, v.user, quotedIn(v.user, l.apnField / 2)},
        {Field::Pass, v.pass, quotedIn(v.pass, l.apnField / 2)},
        {Field::PortModem, v.portModem,
         isPortNumber(v.portModem) ? QString() : QStringLiteral("must be a number of 1 to 5 digits")},
        {Field::Ocpp, v.ocpp,
         ocppCode(v.ocpp) ? QString() : QStringLiteral("must be one of: %1").arg(ocppNames())},
        {Field::Url, v.url, urlProblem(v.url, l)},
    };
    std::vector<FieldProblem> problems;
    // At most one problem per field, in kFields order.
    for (const auto& c : checks) {
        // The text itself first: a line break is the fault to name, not the length it adds.
        QString reason = checkText(c.field, c.text);
        if (reason.isEmpty())
            reason = c.problem;
        if (!reason.isEmpty())
            problems.push_back({c.field, reason});
    }
    return problems;
}

// One line per problem, such as "Server URL: must not be empty", joined with CR LF.
QString describe(const std::vector<FieldProblem>& problems) {
    QStringList lines;
    for (const auto& p : problems)
        lines << caption(p.field) + QStringLiteral(": ") + p.reason;
    return lines.join(QStringLiteral("\r\n"));
}

// An unknown code shows as kDefaultOcpp, so what is read from a fresh station still names a
// version.
QString ocppName(quint32 code) {
    const auto* it = std::find_if(kOcppVersions.begin(), kOcppVersions.end(),
                                  [code](const OcppVersion& v) { return v.code == code; });
    return it == kOcppVersions.end() ? kDefaultOcpp : QString::fromLatin1(it->name);
}

// The comparison is exact and case-sensitive, so "ocpp 1.6" does not match "OCPP 1.6".
std::optional<quint32> ocppCode(const QString& name) {
    for (const auto& v : kOcppVersions) {
        if (name == QLatin1String(v.name))
            return v.code;
    }
    return std::nullopt;
}

Layout layoutFor(unsigned swVersion) {
    return rowForVersion(kLayouts, swVersion).layout;
}

// This is the first row of kLayouts, the one for the newest firmware.
Layout widestLayout() {
    return kLayouts.front().layout;
}

UrlParts splitUrl(const QString& url) {
    QString s = url;
    QString port;
    for (const auto& scheme : kSchemes) {
        if (startsWithScheme(s, scheme)) {
            s.remove(0, qsizetype(qstrlen(scheme.prefix)));
            port = QLatin1String(scheme.port);
        }
    }
    // The path is cut off first, so a colon inside the path is not taken as a port.
    const qsizetype slash = s.indexOf(u'/');
    if (slash >= 0)
        s.truncate(slash);
    // An explicit port replaces the scheme's default: "h:8080" gives host "h" and port "8080".
    // "h:" gives an empty port, which isPortNumber refuses.
    const qsizetype colon = s.indexOf(u':');
    if (colon >= 0) {
        port = s.mid(colon + 1);
        s.truncate(colon);
    }
    return {s, port};
}

bool hasKnownScheme(const QString& url) {
    return std::any_of(kSchemes.begin(), kSchemes.end(),
                       [&url](const Scheme& scheme) { return startsWithScheme(url, scheme); });
}

QString encodeField(const QString& text, int width) {
    QString stored = text;
    // Padding adds zeros up to width - 1 characters. Longer text is not cut, so callers check fits
    // first.
    if (stored.size() < width - 1)
        stored.append(QString(width - 1 - stored.size(), QChar(0)));
    // The length written is the text's own size, not the padded size.
    return FormatHex(1, 8, quint64(text.size())) + TextToHex(stored, false);
}

QString encodeQuoted(const QString& value, int width) {
    return encodeField(kQuote + value + kQuote, width);
}

bool fits(const QString& value, int width, bool quoted) {
    // A station character is one byte: a code above 0xFF has no place in the field at all.
    const bool bytes = std::all_of(value.begin(), value.end(), [](QChar c) { return c.unicode() <= 0xFF; });
    // The field needs room for the length byte, the text and, when quoted, two quotes. For
    // example, a quoted value in a 128-byte field may hold up to 125 characters.
    return bytes && 1 + value.size() + (quoted ? 2 : 0) <= width;
}

// Record 1 holds the modem port followed by the OCPP code. Record 2 holds the URL's port, its host
// (quoted), the whole URL, and the host again unquoted.
QStringList toStation(const NetworkValues& values, unsigned swVersion) {
    const Layout l = layoutFor(swVersion);
    const UrlParts server = splitUrl(values.url);
    // A name with no code is written as the first version's code.
    const quint32 code = ocppCode(values.ocpp).value_or(kDefaultOcppCode);
    return {
        encodeQuoted(values.apnName, l.apnField) + encodeQuoted(values.user, l.apnField / 2) +
            encodeQuoted(values.pass, l.apnField / 2),
        encodeQuoted(values.portModem, kPortField) + FormatHex(7, 8, SwapBytes32(code)),
        encodeQuoted(server.port, kPortField) + encodeQuoted(server.host, l.hostField) +
            encodeField(values.url, l.urlField) + encodeField(server.host, l.hostField),
    };
}

NetworkValues fromStation(const QStringList& records, unsigned swVersion) {
    const Layout l = layoutFor(swVersion);
    // A missing record reads as empty, so its values come out empty.
    const auto record = [&records](qsizetype i) { return i < records.size() ? records.at(i) : QString(); };
    const QString apn = bytesOf(record(0));
    const QString portHex = record(1);
    const QString port = bytesOf(portHex);
    const QString url = bytesOf(record(2));

    NetworkValues v;
    v.apnName = quotedAt(apn, 0);
    v.user = quotedAt(apn, l.apnField);
    v.pass = quotedAt(apn, l.apnField + l.apnField / 2);
    v.portModem = quotedAt(port, 0);
    // The code starts kOcppOffset bytes in, which is twice as many hex digits. If fewer than 8
    // digits are present, the default version is used.
    const QString codeDigits = portHex.mid(2 * kOcppOffset, 8);
    v.ocpp = codeDigits.size() == 8 ? ocppName(SwapBytes32(quint32(HexToInt(codeDigits)))) : kDefaultOcpp;
    v.url = plainAt(url, 0);
    return v;
}

}  // namespace sd::network
