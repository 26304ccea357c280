#include "cli/Cli.h"

#include <QApplication>

#include <cstdio>

namespace {
// A root shell without a desktop session makes Qt complain about its runtime folder; that is not the user's
// concern here. Everything else Qt says still goes to stderr.
void filterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}
}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(filterQtMessages);
    // The commands run the pages' own code; their widgets are never shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("stationdesk"));
    QApplication::setApplicationVersion(QStringLiteral(SD_VERSION));
    QStringList args = QApplication::arguments();
    args.removeFirst();
    return sd::cli::run(args, stdout, stderr);
}
