// stationdesk: the desktop application. --simulate[=SCENARIO] runs it against the virtual station.
#include "app/Main.h"
#include "link/HidApiBackend.h"
#include "link/Runtime.h"
#include "platform/ToolSettings.h"
#include "sim/Scenario.h"
#include "sim/VirtualLine.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

int main(int argc, char** argv) {
    sd::setUpApplication();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Service tool for Kelvra charge stations."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption simulate(
        QStringLiteral("simulate"),
        QStringLiteral("Run against the virtual station (a built-in scenario name or a "
                       "JSON file; empty for the default)."),
        QStringLiteral("scenario"));
    const QCommandLineOption settingsFile(
        QStringLiteral("settings"), QStringLiteral("Use this tool settings file."), QStringLiteral("file"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"), QStringLiteral("Read the station, save a picture of the window, quit."),
        QStringLiteral("png"));
    const QCommandLineOption screenshotSize(
        QStringLiteral("size"),
        QStringLiteral("With --screenshot: resize the window to WxH on another tab first (\"min\": its "
                       "minimum size)."),
        QStringLiteral("WxH"));
    const QCommandLineOption screenshotTab(
        QStringLiteral("tab"), QStringLiteral("With --screenshot: the tab to show (its caption)."),
        QStringLiteral("caption"));
    const QCommandLineOption snapshots(
        QStringLiteral("snapshots"),
        QStringLiteral("Keep the snapshots taken before each write to a station in this folder."),
        QStringLiteral("folder"));
    parser.addOptions({simulate, settingsFile, snapshots, screenshot, screenshotSize, screenshotTab});
    // "--simulate" alone is allowed: give it its empty value before parsing.
    const auto prepared = [](QStringList args) {
        for (QString& a : args) {
            if (a == QLatin1String("--simulate"))
                a = QStringLiteral("--simulate=default");
        }
        return args;
    };
    // Help and version are answered without a display, which a QApplication needs. Qt's own options
    // (-platform, ...) are unknown to this first look; the QApplication takes them out before the real parse.
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    // parse() rather than process(): an unknown option, such as one of Qt's own, does not end the
    // program at this first look.
    parser.parse(prepared(raw));
    if (parser.isSet(help) || parser.isSet(version)) {
        // process() needs an application object to print help or the version. A core one needs no
        // display.
        QCoreApplication core(argc, argv);
        parser.process(prepared(raw));  // prints, then ends the process
    }
    QApplication app(argc, argv);
    // The real parse, on the arguments left after QApplication removed its own. An unknown option
    // now ends the program.
    parser.process(prepared(QApplication::arguments()));

    sd::QtRuntime runtime;
    std::unique_ptr<sd::sim::VirtualLine> line;
    std::unique_ptr<sd::HidBackend> hidapi;
    // The simulated line and the hardware backend are declared before the window, so they are
    // destroyed after it.
    if (parser.isSet(simulate)) {
        QString error;
        auto scenario = sd::sim::Scenario::load(parser.value(simulate), &error);
        if (!scenario) {
            std::fprintf(stderr, "error: %s\n", qPrintable(error));
            // Exit code 2 for a scenario that does not load, as for a bad --size below.
            return 2;
        }
        line = std::make_unique<sd::sim::VirtualLine>(runtime, *scenario);
    } else {
        hidapi = std::make_unique<sd::HidApiBackend>();
    }
    sd::HidBackend& backend = line ? line->adaptor() : *hidapi;
    sd::ToolSettings settings =
        parser.isSet(settingsFile) ? sd::ToolSettings(parser.value(settingsFile)) : sd::ToolSettings();

    std::optional<QSize> size;
    if (parser.isSet(screenshotSize)) {
        const QString value = parser.value(screenshotSize);
        // "1024x768" splits into two numbers and becomes 1024 × 768. "min" becomes an invalid
        // QSize, later read as the window's minimum size. Anything else, such as "abc", exits with
        // code 2.
        const QStringList wh = value.split(QLatin1Char('x'));
        bool w = false;
        bool h = false;
        if (wh.size() == 2)
            size = QSize(wh[0].toInt(&w), wh[1].toInt(&h));
        if (value == QLatin1String("min")) {
            size = QSize();
        } else if (!w || !h) {
            std::fprintf(stderr, "error: --size takes WxH or min, not \"%s\"\n", qPrintable(value));
            return 2;
        }
    }

    sd::TFormMain window(runtime, backend, settings);
    window.enableWriteGuard(parser.value(snapshots));
    window.show();
    if (parser.isSet(screenshot)) {
        // Runs once, 300 ms after the event loop starts, with the window already shown.
        QTimer::singleShot(300, &window, [&] {
            auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("Main_PageControl"));
            int shown = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                // Captions are compared without their '&' mnemonic markers. With no match, the
                // current tab is kept.
                if (tabs->tabText(i).remove(QLatin1Char('&')) == parser.value(screenshotTab))
                    shown = i;
            }
            // Resized while another tab is current, as a user does who shrinks the window on one page and
            // then looks at the next.
            tabs->setCurrentIndex(shown == 0 ? 1 : 0);
            if (size)
                window.resize(size->isValid() ? *size : window.minimumSize());
            QApplication::processEvents();
            // Reads the whole station, then runs events until the window is no longer busy.
            window.ReadChargeStation();
            runtime.waitWhile([&] { return window.busy(); });
            // The whitelist is no part of the whole-station read; its page shows it read as well.
            if (auto* readList =
                    tabs->widget(shown)->findChild<QPushButton*>(QStringLiteral("Prc_WlRead_Button"))) {
                readList->click();
                runtime.waitWhile([&] { return window.busy(); });
            }
            tabs->setCurrentIndex(shown);
            QApplication::processEvents();
            // The window is grabbed on the chosen tab, after both reads, and the program then
            // quits.
            window.grab().save(parser.value(screenshot));
            QApplication::quit();
        });
    }
    return app.exec();
}
