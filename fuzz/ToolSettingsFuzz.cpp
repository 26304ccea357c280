// The tool settings file, which a user may edit by hand: reading any content works, and a folder stored into
// it reads back.
#include "FuzzSupport.h"
#include "platform/ToolSettings.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sd;
    // The fuzz input becomes the whole settings file, under the file name the tool itself uses, so
    // the reader sees it as it would see a file edited by hand.
    const QString path =
        fuzz::writeScratch(QString::fromLatin1(ToolSettings::kFileName), fuzz::bytesOf(data, size));
    ToolSettings settings(path);
    // The reads on the four folder sections and the Tool section only have to return; their
    // results are not checked, since the content is arbitrary.
    for (const char* section : {ToolSettings::kLastUsedDir, ToolSettings::kNetworkFileDir,
                                ToolSettings::kDiagnosticDir, ToolSettings::kUpdateDir}) {
        (void)settings.get_path(QString::fromLatin1(section));
        (void)settings.get_name(QString::fromLatin1(section));
    }
    (void)settings.value(QStringLiteral("Tool"), QStringLiteral("homepage"), QString());

    QString error;
    const QString section = QString::fromLatin1(ToolSettings::kUpdateDir);
    // Whatever the input held before, storing a file's path keeps its folder:
    // "/srv/images/station.kvr" reads back as "/srv/images" in the platform's separators.
    if (!settings.set_path(section, QStringLiteral("/srv/images/station.kvr"), &error))
        fuzz::fail("a path can be stored", error);
    SD_FUZZ_CHECK(settings.get_path(section) == QDir::toNativeSeparators(QStringLiteral("/srv/images")),
                  settings.get_path(section));
    // A value written to a section the input may already hold must replace what was there.
    if (!settings.setValue(QStringLiteral("Tool"), QStringLiteral("homepage"), QStringLiteral("x"), &error))
        fuzz::fail("a value can be stored", error);
    SD_FUZZ_CHECK(
        settings.value(QStringLiteral("Tool"), QStringLiteral("homepage"), QString()) == QStringLiteral("x"),
        QString());
    return 0;
}
