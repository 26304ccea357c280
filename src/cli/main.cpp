#include "cli/Cli.h"

#include <QCoreApplication>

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
    // The commands run on the station's models alone: no display, no platform plugin.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("stationdesk"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SD_VERSION));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return sd::cli::run(args, stdout, stderr);
}
