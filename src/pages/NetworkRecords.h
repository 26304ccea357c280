// The station's network records (APN, port and server blocks of the ChargePoint's EEPROM) and the URL split.
// Plain functions, no widgets: the Network page, the configuration file and the command line share them.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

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

// Records 0 APN block, 1 port block, 2 server block (hex text).
QStringList toStation(const NetworkValues& values, unsigned swVersion);
// Records 0 APN block, 1 port block, 2 URL field (as read by the page); Name stays empty.
NetworkValues fromStation(const QStringList& records, unsigned swVersion);

}  // namespace sd::network
