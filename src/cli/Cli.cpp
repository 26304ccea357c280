#include "cli/Cli.h"

#include "link/Communicatie.h"
#include "link/Conversie.h"
#include "link/HidApiBackend.h"
#include "link/Progress.h"
#include "link/Runtime.h"
#include "link/USBHIDCtrl.h"
#include "pages/Network.h"
#include "pages/Page.h"
#include "platform/AnsiText.h"
#include "platform/FileChooser.h"
#include "platform/Prompter.h"
#include "platform/Terminal.h"
#include "platform/ToolSettings.h"
#include "sim/Scenario.h"
#include "sim/VirtualAdaptor.h"
#include "sim/VirtualStation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QSet>

#include <functional>
#include <map>
#include <optional>

namespace sd::cli {

namespace {

const char kUsageText[] =
    "usage: stationdesk-cli [--simulate[=SCENARIO]] [--virtual-time] [--log FILE] [--settings FILE] [--yes]\n"
    "                       [--json] COMMAND [ARGS]\n"
    "commands:\n"
    "  devices                       list the HID devices and whether the station adaptor is present\n"
    "  version                       firmware versions, build number and adaptor of the station\n"
    "  restart                       restart the station's controllers\n"
    "  eeprom read UNIT ADDR LEN     hex dump of a controller's EEPROM (UNIT 0x80 the ChargePoint, 1..20 a "
    "box)\n"
    "  flash read ADDR LEN           hex dump of the ChargePoint's flash\n"
    "  network list                  the networks of the network file\n"
    "  network add NAME --apn A [--user U] [--pass P] [--port N] [--ocpp NAME] --url URL\n"
    "  network remove NAME\n"
    "  network program NAME          program that network into the station (write, verify, restart)\n"
    "  network show                  the station's network\n"
    "  [--network-file FILE] with the network commands: use this file instead of the one of the tool "
    "settings\n"
    "numbers are decimal or 0x-hex. SCENARIO is a built-in name or a JSON file; built-in:";

struct Options {
    bool simulate = false;
    QString scenario;
    bool virtualTime = false;
    QString logFile;
    QString settingsFile;
    QString networkFile;
    bool yes = false;
    bool json = false;
    bool help = false;
    QStringList command;
};

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A file that cannot be read or written; its message has been shown.
class FileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Global options may stand anywhere before the command; after it, anything unknown belongs to the command.
Options parseOptions(const QStringList& args) {
    Options o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                throw UsageError(QStringLiteral("%1 needs a value").arg(a).toStdString());
            return args[++i];
        };
        if (a == QLatin1String("--simulate")) {
            o.simulate = true;
        } else if (a.startsWith(QLatin1String("--simulate="))) {
            o.simulate = true;
            o.scenario = a.mid(11);
        } else if (a == QLatin1String("--virtual-time")) {
            o.virtualTime = true;
        } else if (a == QLatin1String("--log")) {
            o.logFile = value();
        } else if (a == QLatin1String("--settings")) {
            o.settingsFile = value();
        } else if (a == QLatin1String("--network-file")) {
            o.networkFile = value();
        } else if (a == QLatin1String("--yes")) {
            o.yes = true;
        } else if (a == QLatin1String("--json")) {
            o.json = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
        } else if (a.startsWith(QLatin1Char('-')) && o.command.isEmpty()) {
            throw UsageError(QStringLiteral("unknown option %1").arg(a).toStdString());
        } else {
            o.command << a;
        }
    }
    if (o.virtualTime && !o.simulate)
        throw UsageError("--virtual-time needs --simulate");
    return o;
}

qint64 parseNumber(const QString& text, const char* what, qint64 min, qint64 max) {
    bool ok = false;
    const qint64 v = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                         ? text.mid(2).toLongLong(&ok, 16)
                         : text.toLongLong(&ok, 10);
    if (!ok || v < min || v > max) {
        throw UsageError(QStringLiteral("%1 must be a number from %2 to %3, not \"%4\"")
                             .arg(QLatin1String(what))
                             .arg(min)
                             .arg(max)
                             .arg(text)
                             .toStdString());
    }
    return v;
}

QString forTerminal(QString text) {
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// Messages go to stderr; questions are answered by --yes, or asked on a terminal.
class CliPrompter : public Prompter {
  public:
    CliPrompter(std::FILE* err, bool yes) : err_(err), yes_(yes) {}
    void message(Kind kind, const QString& text) override {
        static const char* const kPrefix[] = {"error: ", "warning: ", ""};
        std::fprintf(err_, "%s%s\n", kPrefix[static_cast<int>(kind)], qPrintable(forTerminal(text)));
        if (kind == Kind::Error)
            lastError = text;
    }
    bool confirm(const QString& text) override {
        if (yes_)
            return true;
        if (!isTerminal(stdin))
            return false;
        std::fprintf(err_, "%s [y/N] ", qPrintable(forTerminal(text)));
        std::fflush(err_);
        char answer[16] = {};
        return std::fgets(answer, sizeof answer, stdin) && (answer[0] == 'y' || answer[0] == 'Y');
    }
    QString lastError;

  private:
    std::FILE* err_;
    bool yes_;
};

// A bar on a terminal, nothing elsewhere.
class CliProgress : public ProgressBar {
  public:
    explicit CliProgress(std::FILE* err) : err_(err), draw_(isTerminal(err)) {}
    ~CliProgress() override {
        if (drawn_)
            std::fprintf(err_, "\n");
    }
    int maximum() const override { return max_; }
    void setMaximum(int value) override {
        max_ = value;
        redraw();
    }
    int position() const override { return pos_; }
    void setPosition(int value) override {
        pos_ = value;
        redraw();
    }

  private:
    void redraw() {
        if (!draw_ || max_ <= 0)
            return;
        constexpr int kWidth = 40;
        const int filled = std::clamp(pos_ * kWidth / max_, 0, kWidth);
        std::fprintf(err_, "\r[%s%s] %3d%%", QByteArray(filled, '#').constData(),
                     QByteArray(kWidth - filled, ' ').constData(), std::clamp(pos_ * 100 / max_, 0, 100));
        std::fflush(err_);
        drawn_ = true;
    }
    std::FILE* err_;
    bool draw_;
    bool drawn_ = false;
    int max_ = 0;
    int pos_ = 0;
};

// No dialogs on the command line: files are named by options.
class NoFileChooser : public FileChooser {
  public:
    std::optional<QString> openFile(const Request&) override { return std::nullopt; }
    std::optional<QString> saveFile(const Request&) override { return std::nullopt; }
};

// The pages' busy switching has nothing to switch here.
class NoMainWindow : public MainActions {
  public:
    void ResetAll() override {}
    void StartAction() override {}
    void StopAction() override {}
};

// Everything between the command and the station: runtime, HID layer (real or virtual), log, link, and the
// pages' context, so the commands run the same page code as the desktop application.
class Session {
  public:
    Session(const Options& o, Prompter& prompter)
        : prompter_(prompter),
          settings_(o.settingsFile.isEmpty() ? ToolSettings() : ToolSettings(o.settingsFile)),
          networkFile_(o.networkFile) {
        if (o.simulate) {
            QString error;
            auto scenario =
                sim::Scenario::load(o.scenario.isEmpty() ? QStringLiteral("default") : o.scenario, &error);
            if (!scenario)
                throw UsageError(error.toStdString());
            runtime_ = o.virtualTime ? std::unique_ptr<Runtime>(std::make_unique<VirtualRuntime>())
                                     : std::unique_ptr<Runtime>(std::make_unique<QtRuntime>());
            station_ = std::make_unique<sim::VirtualStation>(*runtime_, std::move(*scenario));
            backend_ = std::make_unique<sim::VirtualAdaptor>(*runtime_, *station_);
        } else {
            runtime_ = std::make_unique<QtRuntime>();
            backend_ = std::make_unique<HidApiBackend>();
        }
        log_ = std::make_unique<HidLog>();
        hid_ = std::make_unique<TUSB_HID_Control>(*backend_, prompter_, *log_);
        bool listed = false;
        QObject::connect(hid_.get(), &TUSB_HID_Control::deviceListChanged, [&listed] { listed = true; });
        com_ = std::make_unique<TComChargeStation>(*hid_, *runtime_, prompter_);
        // The HID layer lists its devices once the event loop runs.
        runtime_->waitWhile([&listed] { return !listed; });
        QObject::disconnect(hid_.get(), &TUSB_HID_Control::deviceListChanged, nullptr, nullptr);
        ctx_ =
            std::make_unique<PageContext>(PageContext{*com_, *runtime_, prompter_, files_, settings_, main_});
    }
    // The Network page; with withFile its network file is loaded (and created when missing). A file that can
    // be neither read nor created is a file error.
    TFormNetwork& network(bool withFile) {
        if (!network_) {
            network_ = std::make_unique<TFormNetwork>(*ctx_, nullptr, false);
            if (withFile) {
                const bool loaded = networkFile_.isEmpty() ? network_->loadNetworkFile()
                                                           : network_->loadNetworkFile(networkFile_);
                if (!loaded)
                    throw FileError(network_->fileError().toStdString());
            }
        }
        return *network_;
    }
    TComChargeStation& com() { return *com_; }
    TUSB_HID_Control& hid() { return *hid_; }
    HidLog& log() { return *log_; }
    // The adaptor is bound to the link's registration (a basic adaptor may have no product string).
    bool adaptorPresent() const {
        for (const auto& rec : hid_->Devices()) {
            if (rec->Device)
                return true;
        }
        return false;
    }

  private:
    Prompter& prompter_;
    ToolSettings settings_;
    QString networkFile_;
    NoFileChooser files_;
    NoMainWindow main_;
    std::unique_ptr<Runtime> runtime_;
    std::unique_ptr<sim::VirtualStation> station_;
    std::unique_ptr<HidBackend> backend_;
    std::unique_ptr<HidLog> log_;
    std::unique_ptr<TUSB_HID_Control> hid_;
    std::unique_ptr<TComChargeStation> com_;
    std::unique_ptr<PageContext> ctx_;
    std::unique_ptr<TFormNetwork> network_;  // before the link it uses goes
};

struct Context {
    const Options& options;
    Session& session;
    CliPrompter& prompter;
    std::FILE* out;
    std::FILE* err;
    QJsonObject json;
    QStringList text;

    void line(const QString& s) { text << s; }
};

QString hexDump(qint64 address, const QString& hex) {
    QStringList lines;
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    constexpr int kPerLine = 16;
    for (qsizetype i = 0; i < bytes.size(); i += kPerLine) {
        QString hexPart;
        QString ascii;
        for (qsizetype j = i; j < i + kPerLine; ++j) {
            if (j < bytes.size()) {
                const auto b = static_cast<unsigned char>(bytes[j]);
                hexPart += FormatHex(1, 8, b) + QLatin1Char(' ');
                ascii += b >= 0x20 && b < 0x7F ? QChar(b) : QLatin1Char('.');
            } else {
                hexPart += QLatin1String("   ");
            }
        }
        lines << FormatHex(7, 8, static_cast<std::uint64_t>(address + i)) + QLatin1String("  ") + hexPart +
                     QLatin1String(" |") + ascii + QLatin1Char('|');
    }
    return lines.join(QLatin1Char('\n'));
}

QString adaptorKind(TComChargeStation& com) {
    return com.isLmAdaptor() ? QStringLiteral("LM") : QStringLiteral("basic");
}

// The ChargePoint's firmware version, or 0 after the link has told why (no adaptor, no station).
unsigned stationVersion(Context& c) {
    return c.session.com().GetFirmwareVersions(true);
}

int cmdDevices(Context& c) {
    QJsonArray list;
    for (const QString& name : c.session.hid().deviceList()) {
        c.line(name);
        list.append(name);
    }
    const bool present = c.session.adaptorPresent();
    c.json[QStringLiteral("devices")] = list;
    c.json[QStringLiteral("adaptorPresent")] = present;
    if (present) {
        c.json[QStringLiteral("adaptorKind")] = adaptorKind(c.session.com());
        c.line(QStringLiteral("Station adaptor: %1").arg(adaptorKind(c.session.com())));
        return kOk;
    }
    c.line(QStringLiteral("No station adaptor found."));
    return kNoStation;
}

int cmdVersion(Context& c) {
    TComChargeStation& com = c.session.com();
    const unsigned sw = stationVersion(c);
    if (sw == 0)
        return kNoStation;
    const unsigned conn = com.GetFirmwareVersionconn();
    const QString build = com.GetFirmwareVersionBuildnr(static_cast<int>(sw));
    const QString product = com.adaptorProductName();
    c.line(QStringLiteral("ChargePoint version: 0x%1 (%2)").arg(FormatHex(3, 8, sw)).arg(sw));
    c.line(QStringLiteral("Connector version:   0x%1 (%2)").arg(FormatHex(3, 8, conn)).arg(conn));
    c.line(QStringLiteral("Build number:        %1").arg(build.isEmpty() ? QStringLiteral("-") : build));
    c.line(QStringLiteral("Adaptor:             %1 (%2)").arg(adaptorKind(com), product));
    c.json[QStringLiteral("chargePointVersion")] = static_cast<int>(sw);
    c.json[QStringLiteral("chargePointVersionHex")] = FormatHex(3, 8, sw);
    c.json[QStringLiteral("connectorVersion")] = static_cast<int>(conn);
    c.json[QStringLiteral("buildNumber")] = build;
    c.json[QStringLiteral("adaptorKind")] = adaptorKind(com);
    c.json[QStringLiteral("adaptorProduct")] = product;
    return kOk;
}

int cmdRestart(Context& c) {
    if (stationVersion(c) == 0)
        return kNoStation;
    TComChargeStation& com = c.session.com();
    com.RestartStation();
    if (!com.ReplyReceived()) {
        c.prompter.error(QStringLiteral("The charge station did not confirm the restart."));
        return kFailed;
    }
    c.line(QStringLiteral("Restart sent; the charge station confirmed it."));
    c.json[QStringLiteral("restarted")] = true;
    return kOk;
}

int memoryRead(Context& c, bool flash, int unit, qint64 addr, qint64 len) {
    const unsigned sw = stationVersion(c);
    if (sw == 0)
        return kNoStation;
    // Older firmware addresses its EEPROM with 16 bits; nothing may wrap round to address 0.
    const qint64 limit = !flash && sw < 256 ? 0x10000 : qint64{1} << 32;
    if (addr + len > limit) {
        throw UsageError(QStringLiteral("ADDR + LEN goes beyond the address range (0x%1) of this station")
                             .arg(limit, 0, 16)
                             .toStdString());
    }
    TComChargeStation& com = c.session.com();
    CliProgress progress(c.err);
    com.setComProgressBar(&progress);
    if (flash)
        com.ProgressFlashLength(sw, addr, len, true);
    else
        com.ProgressEEPROMLength(sw, addr, len, true);
    const QString data = flash ? com.ReadFlash(unit, sw, addr, len) : com.ReadEEPROM(unit, sw, addr, len);
    com.setComProgressBar(nullptr);
    if (data.size() != 2 * len)
        return kFailed;  // the link has shown why
    c.json[QStringLiteral("unit")] = unit;
    c.json[QStringLiteral("address")] = addr;
    c.json[QStringLiteral("length")] = len;
    c.json[QStringLiteral("data")] = data;
    if (len > 0)
        c.line(hexDump(addr, data));
    return kOk;
}

int cmdEeprom(Context& c, const QStringList& a) {
    if (a.size() != 4 || a[0] != QLatin1String("read"))
        throw UsageError("usage: eeprom read UNIT ADDR LEN");
    const int unit = static_cast<int>(parseNumber(a[1], "UNIT", 1, 0xFF));
    if (unit == kBroadcastAddress || unit == kToolAddress)
        throw UsageError("UNIT must be 0x80 (the ChargePoint) or a charge box address");
    const qint64 addr = parseNumber(a[2], "ADDR", 0, 0xFFFFFFFF);
    const qint64 len = parseNumber(a[3], "LEN", 0, 0x100000);
    return memoryRead(c, false, unit, addr, len);
}

int cmdFlash(Context& c, const QStringList& a) {
    if (a.size() != 3 || a[0] != QLatin1String("read"))
        throw UsageError("usage: flash read ADDR LEN");
    const qint64 addr = parseNumber(a[1], "ADDR", 0, 0xFFFFFFFF);
    const qint64 len = parseNumber(a[2], "LEN", 0, 0x1000000);
    return memoryRead(c, true, kChargePointAddress, addr, len);
}

QJsonObject networkJson(const network::NetworkLine& n) {
    return QJsonObject{{QStringLiteral("name"), n.name},
                       {QStringLiteral("apn"), n.apnName},
                       {QStringLiteral("user"), n.user},
                       {QStringLiteral("passwordSet"), !n.pass.isEmpty()},
                       {QStringLiteral("portModem"), n.portModem},
                       {QStringLiteral("ocpp"), n.ocpp},
                       {QStringLiteral("url"), n.url}};
}

// The password is a secret: never printed, only whether one is set.
QString networkText(const network::NetworkLine& n) {
    return QStringLiteral(
               "%1\n  APN:      %2\n  User:     %3\n  Password: %4\n  Port:     %5\n  OCPP:     %6\n  URL:   "
               "   %7")
        .arg(n.name.isEmpty() ? QStringLiteral("(not a known network)") : n.name, n.apnName, n.user,
             n.pass.isEmpty() ? QString() : QStringLiteral("********"), n.portModem, n.ocpp, n.url);
}

// "--key value" pairs after the positional arguments of a command.
std::map<QString, QString> commandOptions(const QStringList& args, qsizetype from, const QStringList& known) {
    std::map<QString, QString> out;
    for (qsizetype i = from; i < args.size(); i += 2) {
        if (!known.contains(args[i]) || i + 1 >= args.size())
            throw UsageError(QStringLiteral("unexpected %1").arg(args[i]).toStdString());
        out[args[i]] = args[i + 1];
    }
    return out;
}

int cmdNetwork(Context& c, const QStringList& a) {
    const QString sub = a.value(0);
    // Showing the station's network needs no network file but its names.
    TFormNetwork& page = c.session.network(sub != QLatin1String("show") || !c.options.networkFile.isEmpty());
    if (sub == QLatin1String("list") && a.size() == 1) {
        if (page.fileRejected()) {
            c.prompter.error(network::failedCheckText(page.networkFile()));
            return kFailed;
        }
        QJsonArray list;
        for (const QString& line : page.networks()) {
            const network::NetworkLine n = network::fromLine(line);
            c.line(networkText(n));
            list.append(networkJson(n));
        }
        if (list.isEmpty())
            c.line(QStringLiteral("No networks in %1").arg(page.networkFile()));
        c.json[QStringLiteral("networkFile")] = page.networkFile();
        c.json[QStringLiteral("networks")] = list;
        return kOk;
    }
    if (sub == QLatin1String("add") && a.size() >= 2) {
        const auto opts =
            commandOptions(a, 2,
                           {QStringLiteral("--apn"), QStringLiteral("--user"), QStringLiteral("--pass"),
                            QStringLiteral("--port"), QStringLiteral("--ocpp"), QStringLiteral("--url")});
        auto opt = [&](const char* key, const QString& def = {}) {
            const auto it = opts.find(QString::fromLatin1(key));
            return it == opts.end() ? def : it->second;
        };
        network::NetworkLine n;
        n.name = a[1];
        n.apnName = opt("--apn");
        n.user = opt("--user");
        n.pass = opt("--pass");
        n.portModem = opt("--port", QStringLiteral("80"));
        n.ocpp = opt("--ocpp", QStringLiteral("1.6 JSON"));
        n.url = opt("--url");
        if (n.apnName.isEmpty() || n.url.isEmpty())
            throw UsageError("network add needs --apn and --url");
        if (!network::ocppCode(n.ocpp))
            throw UsageError("--ocpp must be one of: 1.2 SOAP, 1.5 SOAP, 1.5+ SOAP, 1.6 JSON, 1.6 SOAP");
        // What the file, the editors or the widest station fields cannot hold is refused before the file is
        // touched, naming the option.
        static const std::map<network::Field, const char*> kOptionOf{
            {network::Field::Name, "NAME"},        {network::Field::ApnName, "--apn"},
            {network::Field::User, "--user"},      {network::Field::Pass, "--pass"},
            {network::Field::PortModem, "--port"}, {network::Field::Ocpp, "--ocpp"},
            {network::Field::Url, "--url"}};
        const auto problems = network::checkValues(network::valuesOf(n), network::widestLayout());
        if (!problems.empty()) {
            QStringList why;
            for (const auto& p : problems)
                why << QStringLiteral("%1 (%2) %3")
                           .arg(QLatin1String(kOptionOf.at(p.field)), network::caption(p.field), p.reason);
            throw UsageError(QStringLiteral("the network was not added: %1")
                                 .arg(why.join(QStringLiteral("; ")))
                                 .toStdString());
        }
        page.New();
        page.showNetwork(n);
        QSet<QString> before;
        for (const QString& line : page.networks())
            before.insert(network::nameOf(line));
        if (!page.Add()) {
            if (!page.fileError().isEmpty())
                return kUsage;
            if (before.contains(n.name)) {
                c.prompter.error(
                    QStringLiteral("The network \"%1\" was not added: %2 already holds a network of "
                                   "that name (--yes overwrites it).")
                        .arg(n.name, page.networkFile()));
            } else {
                c.prompter.error(QStringLiteral("The network \"%1\" was not added.").arg(n.name));
            }
            return kFailed;
        }
        for (const QString& line : page.networks())
            before.remove(network::nameOf(line));
        for (const QString& name : std::as_const(before))
            c.line(QStringLiteral("Removed \"%1\": it has the same settings.").arg(name));
        c.line(QStringLiteral("Added \"%1\" to %2").arg(n.name, page.networkFile()));
        c.json[QStringLiteral("added")] = networkJson(n);
        return kOk;
    }
    if ((sub == QLatin1String("remove") || sub == QLatin1String("program")) && a.size() == 2) {
        // Program takes the network as a choice in the chooser does; remove takes it as it is.
        const TFormNetwork::Choice choice =
            sub == QLatin1String("remove")
                ? (page.selectNetwork(a[1]) ? TFormNetwork::Choice::Usable : TFormNetwork::Choice::Missing)
                : page.chooseNetwork(a[1]);
        if (choice == TFormNetwork::Choice::Missing) {
            c.prompter.error(
                QStringLiteral("There is no network named \"%1\" in %2.").arg(a[1], page.networkFile()));
            return kFailed;
        }
        if (sub == QLatin1String("remove")) {
            if (!page.Remove())
                return kUsage;  // the file could not be written
            c.line(QStringLiteral("Removed \"%1\" from %2").arg(a[1], page.networkFile()));
            return kOk;
        }
        // The page has said what the file holds that no station field takes; nothing is sent.
        if (choice == TFormNetwork::Choice::Refused)
            return kUsage;
        if (stationVersion(c) == 0)
            return kNoStation;
        CliProgress progress(c.err);
        QProgressBar* bar = page.progressBars().first();
        QObject::connect(bar, &QProgressBar::valueChanged, [&progress, bar](int value) {
            progress.setMaximum(bar->maximum());
            progress.setPosition(value);
        });
        const bool done = page.Program();
        const QString status = page.infoLabel()->text();
        c.line(status);
        c.json[QStringLiteral("result")] = status;
        return done ? kOk : kFailed;
    }
    if (sub == QLatin1String("show") && a.size() == 1) {
        const unsigned sw = stationVersion(c);
        if (sw == 0)
            return kNoStation;
        QStringList records;
        if (!page.ReadNetwork(records, sw)) {
            c.prompter.error(
                QStringLiteral("Could not read the network configuration from the ChargePoint.\r\n\r\nCheck "
                               "the connection."));
            return kFailed;
        }
        page.MemDataFromStation(records, sw);
        page.MemDataToUI();
        const network::NetworkLine n = page.shownNetwork();
        c.line(networkText(n));
        c.json[QStringLiteral("network")] = networkJson(n);
        return kOk;
    }
    throw UsageError(
        "usage: network list | add NAME --apn A [--user U] [--pass P] [--port N] [--ocpp NAME] "
        "--url URL | remove NAME | program NAME | show");
}

bool writeLog(const QString& path, const HidLog& log, std::FILE* err) {
    QStringList lines;
    // The zero padding of a report ends a line, as it does in the communication window.
    for (const QString& l : log.lines())
        lines << l.left(l.indexOf(QChar(0)) < 0 ? l.size() : l.indexOf(QChar(0)));
    QString error;
    if (saveLines(path, lines, &error))
        return true;
    std::fprintf(err, "error: cannot write the log %s: %s\n", qPrintable(path), qPrintable(error));
    return false;
}

}  // namespace

int run(const QStringList& args, std::FILE* out, std::FILE* err) {
    Options options;
    try {
        options = parseOptions(args);
    } catch (const UsageError& e) {
        std::fprintf(err, "error: %s\n%s %s\n", e.what(), kUsageText,
                     qPrintable(sim::Scenario::builtInNames().join(QStringLiteral(", "))));
        return kUsage;
    }
    if (options.help || options.command.isEmpty()) {
        std::fprintf(options.help ? out : err, "%s %s\n", kUsageText,
                     qPrintable(sim::Scenario::builtInNames().join(QStringLiteral(", "))));
        return options.help ? kOk : kUsage;
    }

    using Handler = std::function<int(Context&, const QStringList&)>;
    const std::map<QString, Handler> commands{
        {QStringLiteral("devices"), [](Context& c, const QStringList&) { return cmdDevices(c); }},
        {QStringLiteral("version"), [](Context& c, const QStringList&) { return cmdVersion(c); }},
        {QStringLiteral("restart"), [](Context& c, const QStringList&) { return cmdRestart(c); }},
        {QStringLiteral("eeprom"), cmdEeprom},
        {QStringLiteral("flash"), cmdFlash},
        {QStringLiteral("network"), cmdNetwork},
    };
    const auto handler = commands.find(options.command.first());
    if (handler == commands.end()) {
        std::fprintf(err, "error: unknown command %s\n%s\n", qPrintable(options.command.first()), kUsageText);
        return kUsage;
    }

    CliPrompter prompter(err, options.yes);
    int status = kOk;
    std::optional<Session> session;
    QJsonObject json;
    QStringList text;
    try {
        session.emplace(options, prompter);
        Context context{options, *session, prompter, out, err, {}, {}};
        status = handler->second(context, options.command.mid(1));
        json = context.json;
        text = context.text;
    } catch (const UsageError& e) {
        std::fprintf(err, "error: %s\n", e.what());
        status = kUsage;
    } catch (const FileError&) {
        status = kUsage;
    } catch (const SilentAbort&) {
        status = kFailed;
    } catch (const std::exception& e) {
        prompter.error(QString::fromLocal8Bit(e.what()));
        status = kFailed;
    }

    if (options.json) {
        json[QStringLiteral("status")] = status;
        if (status != kOk && !prompter.lastError.isEmpty())
            json[QStringLiteral("error")] = prompter.lastError;
        std::fprintf(out, "%s\n", QJsonDocument(json).toJson(QJsonDocument::Compact).constData());
    } else if (!text.isEmpty()) {
        std::fprintf(out, "%s\n", qPrintable(text.join(QLatin1Char('\n'))));
    }
    if (session && !options.logFile.isEmpty() && !writeLog(options.logFile, session->log(), err) &&
        status == kOk)
        status = kUsage;
    return status;
}

}  // namespace sd::cli
