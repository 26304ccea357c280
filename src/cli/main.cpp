#include "cli/Cli.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("stationdesk"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SD_VERSION));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return sd::cli::run(args, stdout, stderr);
}
