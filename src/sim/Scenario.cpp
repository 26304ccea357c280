/*
 * Turns a scenario's JSON into a Scenario. fromJson parses the bytes and requires an object. parse
 * reads each known top-level key through Reader, which checks type and range and keeps only the
 * first error, named by its JSON path. parseLine builds each station of a line by laying its entry
 * over the top-level object and parsing the result again. load tries the built-in names before
 * files. On any error the caller gets an empty Scenario or nullopt, together with the message.
 */
#include "sim/Scenario.h"

#include "link/Communicatie.h"
#include "link/StationCommands.h"
#include "sim/BuiltInScenarios.h"

#include "platform/SafeFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <csignal>
#include <limits>
#include <stdexcept>

namespace sd::sim {

namespace {

struct FaultName {
    const char* name;
    Fault::Kind kind;
};
// Maps the "kind" text of a fault entry to Fault::Kind; a name not listed here makes parse report
// an unknown kind.
constexpr FaultName kFaultNames[] = {
    {"drop", Fault::Kind::Drop},
    {"corrupt", Fault::Kind::Corrupt},
    {"late", Fault::Kind::Late},
    {"duplicate", Fault::Kind::Duplicate},
    {"ackNotStored", Fault::Kind::AckNotStored},
    {"shortData", Fault::Kind::ShortData},
    {"nonHexData", Fault::Kind::NonHexData},
    {"emptyData", Fault::Kind::EmptyData},
    {"zeroData", Fault::Kind::ZeroData},
};

// Reads one scenario object; the first error wins and names the JSON path where it was found.
class Reader {
  public:
    QString error;

    // Later failures are ignored, but parsing goes on with fallback values, so the message points
    // at the first problem only.
    void fail(const QString& path, const QString& what) {
        if (error.isEmpty())
            error = path + QStringLiteral(": ") + what;
    }

    // Any key not in `known` fails as "unknown key". The root passes an empty path, so its keys
    // are named bare.
    void onlyKeys(const QJsonObject& o, std::initializer_list<const char*> known, const QString& path) {
        for (auto it = o.begin(); it != o.end(); ++it) {
            bool ok = false;
            for (const char* k : known)
                ok = ok || it.key() == QLatin1String(k);
            if (!ok)
                fail(join(path, it.key()), QStringLiteral("unknown key"));
        }
    }

    // join("boxes[0]", "serial") gives "boxes[0].serial", and join("", "seed") gives "seed".
    static QString join(const QString& path, const QString& key) {
        return path.isEmpty() ? key : path + QLatin1Char('.') + key;
    }

    // An integral JSON number, or a text in decimal or 0x-hex.
    qint64 integer(const QJsonObject& o, const char* key, qint64 fallback, qint64 min, qint64 max,
                   const QString& path) {
        const QJsonValue v = o.value(QLatin1String(key));
        // An absent key returns the fallback without checking it against min..max.
        if (v.isUndefined())
            return fallback;
        const QString where = join(path, QLatin1String(key));
        qint64 value = 0;
        bool ok = false;
        if (v.isDouble()) {
            const double d = v.toDouble();
            // A number beyond 64 bits has no integer to convert to: it is refused by the range before that.
            constexpr double kBeyond = 9223372036854775808.0;  // 2^63
            // Casting a double outside the qint64 range to qint64 is undefined behaviour, so such
            // numbers are refused before the cast.
            if (d < -kBeyond || d >= kBeyond) {
                fail(where, QStringLiteral("%1 is outside %2..%3").arg(d).arg(min).arg(max));
                return fallback;
            }
            // Catches fractions such as 2.5; the cast below would silently drop the fraction.
            ok = d == std::trunc(d);
            value = static_cast<qint64>(d);
        } else if (v.isString()) {
            const QString s = v.toString();
            // "0x1F" and "0X1f" give 31, and "31" is read as decimal. Booleans, null, lists and
            // objects leave ok false and fail as not whole.
            value = s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? s.mid(2).toLongLong(&ok, 16)
                                                                           : s.toLongLong(&ok, 10);
        }
        if (!ok) {
            fail(where, QStringLiteral("expected a whole number"));
            return fallback;
        }
        // The range is inclusive at both ends.
        if (value < min || value > max) {
            fail(where, QStringLiteral("%1 is outside %2..%3").arg(value).arg(min).arg(max));
            return fallback;
        }
        return value;
    }

    double rate(const QJsonObject& o, const char* key, const QString& path) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return 0;
        // Absent means 0; a text, or a number outside 0..1 such as 1.5, fails.
        if (!v.isDouble() || v.toDouble() < 0 || v.toDouble() > 1) {
            fail(join(path, QLatin1String(key)), QStringLiteral("expected a number from 0 to 1"));
            return 0;
        }
        return v.toDouble();
    }

    bool boolean(const QJsonObject& o, const char* key, bool fallback, const QString& path) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        if (!v.isBool())
            fail(join(path, QLatin1String(key)), QStringLiteral("expected true or false"));
        // For a value of the wrong type, toBool returns the fallback, so parsing continues with
        // the default while the error stands.
        return v.toBool(fallback);
    }

    QString text(const QJsonObject& o, const char* key, const QString& path) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return {};
        if (!v.isString())
            fail(join(path, QLatin1String(key)), QStringLiteral("expected a text"));
        // A non-text value records the error, and toString then yields an empty text.
        return v.toString();
    }

    // Station texts are one byte per character.
    QString latin1Text(const QJsonObject& o, const char* key, const QString& path) {
        const QString s = text(o, key, path);
        for (QChar c : s) {
            // A character above 0xFF has no single byte in Latin-1, so toLatin1 later could not
            // keep it; one error is enough, hence the break.
            if (c.unicode() > 0xFF) {
                fail(join(path, QLatin1String(key)), QStringLiteral("character above 0xFF"));
                break;
            }
        }
        return s;
    }

    QString hex(const QJsonObject& o, const char* key, int maxDigits, const QString& path) {
        const QString s = text(o, key, path);
        // Requires whole bytes within the length limit: for example, "ABC" fails for odd length.
        // The text is returned upper-cased even when it failed.
        if (!isHexText(s) || s.size() % 2 != 0 || s.size() > maxDigits)
            fail(join(path, QLatin1String(key)),
                 QStringLiteral("expected an even number of hex digits, at most %1").arg(maxDigits));
        return s.toUpper();
    }

    QJsonArray array(const QJsonObject& o, const char* key, const QString& path) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isArray())
            fail(join(path, QLatin1String(key)), QStringLiteral("expected a list"));
        // toArray on an absent key gives an empty list, so a missing list means no entries.
        return v.toArray();
    }

    QJsonObject object(const QJsonValue& v, const QString& path) {
        if (!v.isObject())
            fail(path, QStringLiteral("expected an object"));
        return v.toObject();
    }

    // Reads a list of fills for a memory of `size` bytes. Each fill has an address, exactly one of
    // hex or text, and an optional zero-padded size. For example, address 10, text "AB" and size 4
    // give 'A', 'B', 0, 0 at 10..13.
    std::vector<MemoryFill> memory(const QJsonObject& o, const char* key, qint64 size, const QString& path) {
        std::vector<MemoryFill> fills;
        const QJsonArray list = array(o, key, path);
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString at = join(path, QLatin1String(key)) + QStringLiteral("[%1]").arg(i);
            const QJsonObject e = object(list[i], at);
            onlyKeys(e, {"address", "hex", "text", "size"}, at);
            MemoryFill fill;
            fill.address = integer(e, "address", 0, 0, size - 1, at);
            const bool hasHex = e.contains(QLatin1String("hex"));
            if (hasHex == e.contains(QLatin1String("text")))
                fail(at, QStringLiteral("give either hex or text"));
            if (hasHex)
                fill.bytes =
                    QByteArray::fromHex(hex(e, "hex", std::numeric_limits<int>::max(), at).toLatin1());
            else
                fill.bytes = latin1Text(e, "text", at).toLatin1();
            // The default size is the contents' own length, so no padding is added.
            const qint64 padTo = integer(e, "size", fill.bytes.size(), 0, size, at);
            if (padTo < fill.bytes.size())
                fail(join(at, QStringLiteral("size")), QStringLiteral("shorter than the contents"));
            else
                fill.bytes.append(QByteArray(static_cast<qsizetype>(padTo - fill.bytes.size()), '\0'));
            // For example, a memory of 256 bytes with address 250 and 8 bytes reaches 258 and
            // fails.
            if (fill.address + fill.bytes.size() > size)
                fail(at, QStringLiteral("runs past the end of the memory (%1 bytes)").arg(size));
            fills.push_back(std::move(fill));
        }
        return fills;
    }

    quint32 serial(const QJsonObject& o, const QString& path) {
        const QString s = text(o, "serial", path);
        // At most 8 hex digits, so toUInt always fits: "FFFFFFFF" is the largest.
        if (s.isEmpty() || s.size() > 8 || !isHexText(s)) {
            fail(join(path, QStringLiteral("serial")), QStringLiteral("expected 1 to 8 hex digits"));
            return 0;
        }
        return s.toUInt(nullptr, 16);
    }

    int command(const QJsonObject& o, const QString& path) {
        // -1, the fallback, is itself in range, so an absent command and an explicit -1 read the
        // same.
        return static_cast<int>(integer(o, "command", -1, -1, 0xFF, path));
    }
};

// parse and parseLine call each other: a line's stations are parsed with parse.
void parseLine(const QJsonObject& root, Reader& r, Scenario& s);

Scenario parse(const QJsonObject& root, Reader& r) {
    Scenario s;
    // The empty path makes unknown root keys appear bare, such as "nmae: unknown key".
    r.onlyKeys(root,
               {"name",
                "adaptor",
                "swVersion",
                "connectorVersion",
                "buildNumber",
                "serial",
                "model",
                "identity",
                "network",
                "connectorList",
                "boxes",
                "eeprom",
                "flash",
                "latencyMs",
                "frameClock",
                "seed",
                "dropRate",
                "corruptRate",
                "unplugAtExchange",
                "interruptAtExchange",
                "interruptSignal",
                "silentUnits",
                "faults",
                "firmwareCheckStatus",
                "line"},
               {});
    s.name = r.text(root, "name", {});
    const QString adaptor = r.text(root, "adaptor", {});
    // An absent adaptor and "lm" both leave s.adaptor as Scenario sets it; only "basic" changes
    // it.
    if (adaptor == QLatin1String("basic"))
        s.adaptor = AdaptorKind::Basic;
    else if (!adaptor.isEmpty() && adaptor != QLatin1String("lm"))
        r.fail(QStringLiteral("adaptor"), QStringLiteral("expected \"lm\" or \"basic\""));
    s.swVersion = static_cast<unsigned>(r.integer(root, "swVersion", s.swVersion, 0, 0xFFFF, {}));
    // The fallback is the swVersion just read, so a scenario giving only swVersion gets the same
    // connectorVersion.
    s.connectorVersion =
        static_cast<unsigned>(r.integer(root, "connectorVersion", s.swVersion, 0, 0xFFFF, {}));
    s.buildNumber = static_cast<int>(r.integer(root, "buildNumber", 0, 0, 0xFF, {}));
    s.serial = r.latin1Text(root, "serial", {});
    s.model = r.latin1Text(root, "model", {});
    s.identity = r.latin1Text(root, "identity", {});

    // s.network is set only when the key is present; the fields inside default to empty texts.
    if (root.contains(QLatin1String("network"))) {
        const QString at = QStringLiteral("network");
        const QJsonObject n = r.object(root.value(at), at);
        r.onlyKeys(n, {"apn", "user", "password", "modemPort", "serverPort", "host", "url", "ocpp"}, at);
        NetworkSetup net;
        net.apn = r.latin1Text(n, "apn", at);
        net.user = r.latin1Text(n, "user", at);
        net.password = r.latin1Text(n, "password", at);
        net.modemPort = r.latin1Text(n, "modemPort", at);
        net.serverPort = r.latin1Text(n, "serverPort", at);
        net.host = r.latin1Text(n, "host", at);
        net.url = r.latin1Text(n, "url", at);
        net.ocpp = static_cast<quint32>(r.integer(n, "ocpp", net.ocpp, 0, 0xFFFFFFFF, at));
        s.network = net;
    }
    s.connectorList = r.boolean(root, "connectorList", true, {});

    const QJsonArray boxes = r.array(root, "boxes", {});
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        const QString at = QStringLiteral("boxes[%1]").arg(i);
        const QJsonObject b = r.object(boxes[i], at);
        r.onlyKeys(b, {"address", "serial", "version", "counter", "config", "ccid", "eeprom"}, at);
        BoxSetup box;
        // The fallback 0 is only used when the address is missing, and that case is reported just
        // below.
        box.address = static_cast<int>(r.integer(b, "address", 0, kFirstBoxAddress, kLastBoxAddress, at));
        if (!b.contains(QLatin1String("address")))
            r.fail(at, QStringLiteral("address missing"));
        // Compared only with boxes already read, so the later of two equal addresses is the one
        // named.
        for (const auto& other : s.boxes) {
            if (other.address == box.address)
                r.fail(Reader::join(at, QStringLiteral("address")), QStringLiteral("used twice"));
        }
        box.serial = r.serial(b, at);
        box.version = static_cast<unsigned>(r.integer(b, "version", 0, 0, 0xFFFF, at));
        box.counter = static_cast<quint32>(r.integer(b, "counter", 0, 0, 0xFFFFFFFF, at));
        // 86 hex digits is at most 43 bytes of config, and 18 digits is at most 9 bytes of ccid.
        box.config = r.hex(b, "config", 86, at);
        box.ccid = r.hex(b, "ccid", 18, at);
        box.eeprom = r.memory(b, "eeprom", kBoxEepromSize, at);
        s.boxes.push_back(std::move(box));
    }
    s.eeprom = r.memory(root, "eeprom", kChargePointEepromSize, {});
    s.flash = r.memory(root, "flash", kChargePointFlashSize, {});

    s.latencyMs = static_cast<int>(r.integer(root, "latencyMs", s.latencyMs, 0, 600000, {}));
    s.frameClock = r.boolean(root, "frameClock", false, {});
    s.seed = static_cast<quint32>(r.integer(root, "seed", s.seed, 0, 0xFFFFFFFF, {}));
    s.dropRate = r.rate(root, "dropRate", {});
    s.corruptRate = r.rate(root, "corruptRate", {});
    s.unplugAtExchange = static_cast<int>(r.integer(root, "unplugAtExchange", 0, 0, 1 << 30, {}));
    s.interruptAtExchange = static_cast<int>(r.integer(root, "interruptAtExchange", 0, 0, 1 << 30, {}));
    QString signal = r.text(root, "interruptSignal", {});
    // An absent or empty interruptSignal means SIGINT.
    if (signal.isEmpty())
        signal = QStringLiteral("SIGINT");
    // SIGHUP is listed only where the platform defines it; elsewhere the name matches nothing and
    // fails below.
    const std::pair<const char*, int> kSignals[] = {{"SIGINT", SIGINT},
                                                    {"SIGTERM", SIGTERM},
#ifdef SIGHUP
                                                    {"SIGHUP", SIGHUP}
#endif
    };
    for (const auto& [name, number] : kSignals) {
        if (signal == QLatin1String(name))
            s.interruptSignal = number;
    }
    // A name that matched no entry leaves interruptSignal at 0, which is taken to mean no match.
    if (s.interruptSignal == 0)
        r.fail(QStringLiteral("interruptSignal"),
               QStringLiteral("SIGINT, SIGTERM or SIGHUP, not \"%1\"").arg(signal));
    s.firmwareCheckStatus =
        static_cast<int>(r.integer(root, "firmwareCheckStatus", s.firmwareCheckStatus, 0, 0xFF, {}));

    const QJsonArray silent = r.array(root, "silentUnits", {});
    for (qsizetype i = 0; i < silent.size(); ++i) {
        // Wrapping a bare list item lets integer() apply its number-or-text rules and range;
        // errors then read like "silentUnits[2].unit".
        QJsonObject wrap{{QStringLiteral("unit"), silent[i]}};
        s.silentUnits.push_back(
            static_cast<int>(r.integer(wrap, "unit", 0, 1, 0xFF, QStringLiteral("silentUnits[%1]").arg(i))));
    }

    const QJsonArray faults = r.array(root, "faults", {});
    for (qsizetype i = 0; i < faults.size(); ++i) {
        const QString at = QStringLiteral("faults[%1]").arg(i);
        const QJsonObject f = r.object(faults[i], at);
        r.onlyKeys(f, {"kind", "command", "unit", "address", "skip", "count", "delayMs", "digits"}, at);
        Fault fault;
        const QString kind = r.text(f, "kind", at);
        bool known = false;
        for (const auto& k : kFaultNames) {
            if (kind == QLatin1String(k.name)) {
                fault.kind = k.kind;
                known = true;
            }
        }
        if (!known)
            r.fail(Reader::join(at, QStringLiteral("kind")),
                   QStringLiteral("expected drop, corrupt, late, duplicate, ackNotStored, shortData, "
                                  "nonHexData, emptyData or zeroData"));
        // Each selector here, apart from skip and delayMs, accepts -1 as well as its real range.
        fault.command = r.command(f, at);
        fault.unit = static_cast<int>(r.integer(f, "unit", -1, -1, 0xFF, at));
        fault.address = r.integer(f, "address", -1, -1, 0xFFFFFFFF, at);
        fault.skip = static_cast<int>(r.integer(f, "skip", 0, 0, 1 << 30, at));
        fault.count = static_cast<int>(r.integer(f, "count", 1, -1, 1 << 30, at));
        fault.delayMs = static_cast<int>(r.integer(f, "delayMs", 0, 0, 600000, at));
        fault.digits = static_cast<int>(r.integer(f, "digits", 1, 1, 4096, at));
        s.faults.push_back(fault);
    }
    // The line is parsed last, so s already holds every top-level field when the stations are
    // built from the same root.
    if (root.contains(QLatin1String("line")))
        parseLine(root, r, s);
    return s;
}

// Each station of a line is the top-level scenario with its entry's keys put in place.
void parseLine(const QJsonObject& root, Reader& r, Scenario& s) {
    const QString at = QStringLiteral("line");
    const QJsonObject line = r.object(root.value(at), at);
    r.onlyKeys(line, {"moveAfterMs", "stations"}, at);
    s.lineMoveAfterMs = static_cast<int>(r.integer(line, "moveAfterMs", s.lineMoveAfterMs, 1, 3600000, at));
    QJsonObject base = root;
    base.remove(at);
    const QJsonArray stations = r.array(line, "stations", at);
    if (stations.isEmpty())
        r.fail(Reader::join(at, QStringLiteral("stations")),
               QStringLiteral("a line needs one station or more"));
    // Stops at the first failing station, since later errors would not be reported anyway.
    for (qsizetype i = 0; i < stations.size() && r.error.isEmpty(); ++i) {
        const QString where = QStringLiteral("line.stations[%1]").arg(i);
        QJsonObject merged = base;
        const QJsonObject entry = r.object(stations[i], where);
        // A station entry may not hold a line of its own.
        if (entry.contains(at))
            r.fail(Reader::join(where, at), QStringLiteral("a station of a line holds no line"));
        for (auto it = entry.begin(); it != entry.end(); ++it)
            merged[it.key()] = it.value();
        // A fresh Reader gives each station its own first error, which is then prefixed with the
        // station's path.
        Reader one;
        Scenario station = parse(merged, one);
        if (!one.error.isEmpty())
            r.fail(where, one.error);
        s.lineStations.push_back(std::move(station));
    }
}

}  // namespace

QString Scenario::productName() const {
    return adaptor == AdaptorKind::Lm ? kLmProductString : kBasicProductString;
}

Scenario Scenario::fromJson(const QByteArray& json, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    Reader r;
    // The offset locates a syntax error in the raw bytes, since there is no JSON path yet.
    if (parseError.error != QJsonParseError::NoError)
        r.fail(QStringLiteral("JSON at offset %1").arg(parseError.offset), parseError.errorString());
    else if (!doc.isObject())
        r.fail(QStringLiteral("JSON"), QStringLiteral("the scenario must be an object"));
    // parse runs only on a document that is an object.
    Scenario s = r.error.isEmpty() ? parse(doc.object(), r) : Scenario{};
    if (error)
        *error = r.error;
    // On any error, the partly filled s is discarded for a default Scenario.
    return r.error.isEmpty() ? s : Scenario{};
}

QStringList Scenario::builtInNames() {
    QStringList names;
    for (const auto& b : kBuiltInScenarios)
        names << QLatin1String(b.name);
    return names;
}

// Throws on a built-in scenario that does not parse. The lookup name replaces any name its JSON
// gives.
std::optional<Scenario> Scenario::builtIn(const QString& name) {
    for (const auto& b : kBuiltInScenarios) {
        if (name != QLatin1String(b.name))
            continue;
        QString error;
        Scenario s = fromJson(QByteArray(b.json), &error);
        if (!error.isEmpty())
            throw std::logic_error("built-in scenario " + name.toStdString() + ": " + error.toStdString());
        s.name = name;
        return s;
    }
    return std::nullopt;
}

std::optional<Scenario> Scenario::load(const QString& nameOrPath, QString* error) {
    // A built-in name wins over a file of the same name in the working directory.
    if (auto s = builtIn(nameOrPath)) {
        if (error)
            error->clear();
        return s;
    }
    QString problem;
    if (!QFileInfo::exists(nameOrPath)) {
        problem = QStringLiteral("\"%1\" is neither a built-in scenario (%2) nor a file")
                      .arg(nameOrPath, builtInNames().join(QStringLiteral(", ")));
    } else if (const auto bytes = files::readInput(nameOrPath, files::kScenarioLimit, &problem)) {
        Scenario s = fromJson(*bytes, &problem);
        if (problem.isEmpty()) {
            // A file without a name takes its base name: for example, "tests/slow.link.json"
            // becomes "slow.link".
            if (s.name.isEmpty())
                s.name = QFileInfo(nameOrPath).completeBaseName();
            if (error)
                error->clear();
            return s;
        }
        // A parse error is prefixed with the path. A failed read leaves `problem` as readInput set
        // it.
        problem = nameOrPath + QStringLiteral(": ") + problem;
    }
    if (error)
        *error = problem;
    return std::nullopt;
}

}  // namespace sd::sim
