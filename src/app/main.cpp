// stationdesk: the desktop application. --simulate[=SCENARIO] runs it against the virtual station.
#include "app/Main.h"
#include "link/HidApiBackend.h"
#include "link/Runtime.h"
#include "platform/ToolSettings.h"
#include "sim/Scenario.h"
#include "sim/VirtualAdaptor.h"
#include "sim/VirtualStation.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

int main(int argc, char** argv) {
    QApplication::setApplicationName(QStringLiteral("stationdesk"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kelvra Stationdesk"));
    QApplication::setApplicationVersion(QStringLiteral(SD_VERSION));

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
    parser.addOptions({simulate, settingsFile, screenshot});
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
    // parse() does not end the process on errors, so Qt's own options and any typos pass this
    // first look.
    parser.parse(prepared(raw));
    if (parser.isSet(help) || parser.isSet(version)) {
        // A core application is enough for process() to print help or the version. process() then
        // ends the process, so the line after it is never reached on this path.
        QCoreApplication core(argc, argv);
        parser.process(prepared(raw));  // prints, then ends the process
    }
    QApplication app(argc, argv);
    // QApplication::arguments() no longer has Qt's options, so this parse reports any option that
    // is still unknown.
    parser.process(prepared(QApplication::arguments()));

    sd::QtRuntime runtime;
    std::unique_ptr<sd::sim::VirtualStation> station;
    std::unique_ptr<sd::HidBackend> backend;
    if (parser.isSet(simulate)) {
        QString error;
        auto scenario = sd::sim::Scenario::load(parser.value(simulate), &error);
        // A scenario that cannot be loaded prints the loader's error and exits with status 2
        // before any window is made.
        if (!scenario) {
            std::fprintf(stderr, "error: %s\n", qPrintable(error));
            return 2;
        }
        // station is declared before backend and so outlives the adaptor that refers to it.
        // runtime outlives both.
        station = std::make_unique<sd::sim::VirtualStation>(runtime, std::move(*scenario));
        backend = std::make_unique<sd::sim::VirtualAdaptor>(runtime, *station);
    } else {
        backend = std::make_unique<sd::HidApiBackend>();
    }
    sd::ToolSettings settings =
        parser.isSet(settingsFile) ? sd::ToolSettings(parser.value(settingsFile)) : sd::ToolSettings();

    // No prompter or file chooser is passed, so the window uses the desktop dialogs.
    sd::TFormMain window(runtime, *backend, settings);
    window.show();
    if (parser.isSet(screenshot)) {
        // After 300 ms the station is read, the runtime loop runs until the window is no longer
        // busy, and the window is saved to the given file before the application quits. The lambda
        // captures locals by reference, which is sound because app.exec() below keeps them alive.
        QTimer::singleShot(300, &window, [&] {
            window.ReadChargeStation();
            runtime.waitWhile([&] { return window.busy(); });
            window.grab().save(parser.value(screenshot));
            QApplication::quit();
        });
    }
    return app.exec();
}
