// The station's network records (APN, port and server blocks of the ChargePoint's EEPROM) and the URL split.
// Plain functions, no widgets: the Network page, the configuration file and the command line share them.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace sd::network {

struct OcppVersion {
    const char* name;
    quint32 code;
};
// In the order the OCPP combo box lists them.
inline constexpr std::array<OcppVersion, 5> kOcppVersions{{
    {"1.2 SOAP", 0x0C},
    {"1.5 SOAP", 0x0F},
    {"1.5+ SOAP", 0x10},
    {"1.6 JSON", 0xA1},
    {"1.6 SOAP", 0xA0},
}};
inline const QString kDefaultOcpp = QStringLiteral("1.2 SOAP");
// The name whose code this is, or "1.2 SOAP".
QString ocppName(quint32 code);
// The code of an exact name, or nothing.
std::optional<quint32> ocppCode(const QString& name);

// Where the blocks lie and how wide their fields are, by ChargePoint firmware version.
struct Layout {
    qint64 apnAddress, apnLength;
    qint64 portAddress, portLength;
    qint64 serverAddress, serverLength;
    qint64 urlAddress, urlLength;  // the URL field inside the server block, read on its own
    int apnField;                  // F: the APN name's field; user and password get F/2 each
    int hostField;                 // H
    int urlField;                  // U
};
Layout layoutFor(unsigned swVersion);
// The widest fields any firmware has: what a network must fit to be kept in the network file.
Layout widestLayout();
inline constexpr int kPortField = 12;

// The values of section "Network" of the page store.
struct NetworkValues {
    QString name, apnName, user, pass, portModem, ocpp, url;
};

struct UrlParts {
    QString host;
    QString port;  // from the scheme (80 / 443) unless the URL names one
};
// "wss://host:9000/path" → host "host", port "9000"; the scheme is matched without regard to case.
UrlParts splitUrl(const QString& url);
// True when the URL starts, ignoring case, with http://, ws://, https:// or wss://.
bool hasKnownScheme(const QString& url);

// A length-prefixed text field of `width` bytes as hex text: n, the characters, then 0x00 up to the width.
QString encodeField(const QString& text, int width);
QString encodeQuoted(const QString& value, int width);
// Whether a value fits its field (a quoted value takes two more characters and the length byte one).
bool fits(const QString& value, int width, bool quoted);

// What "add a network" and the Default button start from for the hidden port and OCPP editors.
inline const QString kNewNetworkPort = QStringLiteral("80");
inline const QString kNewNetworkOcpp = QStringLiteral("1.6 JSON");

// The values of a network, as the page's editors name them.
enum class Field { Name, ApnName, User, Pass, PortModem, Ocpp, Url };
// The editor's caption without its colon ("APN Name").
QString caption(Field field);
// The most characters each editor takes; 0 for the OCPP combo box.
int editorLimit(Field field);
struct FieldProblem {
    Field field;
    QString reason;  // "is longer than 62 characters"
};
// What a value must be on its own: one line of the network file in its code page, bytes for the station (all
// but the name) and within its editor. Empty when it is.
QString checkText(Field field, const QString& text);
// Everything that keeps these values from the network file, the editors or the station's fields of this
// layout: control characters, characters the file or the station cannot hold, lengths, the URL's scheme,
// server and port, the modem port's digits, the OCPP name, an empty APN name or URL.
std::vector<FieldProblem> checkValues(const NetworkValues& values, const Layout& layout);
// One line per problem: "APN Name: is longer than 62 characters".
QString describe(const std::vector<FieldProblem>& problems);

// Records 0 APN block, 1 port block, 2 server block (hex text).
QStringList toStation(const NetworkValues& values, unsigned swVersion);
// Records 0 APN block, 1 port block, 2 URL field (as read by the page); Name stays empty.
NetworkValues fromStation(const QStringList& records, unsigned swVersion);

}  // namespace sd::network
