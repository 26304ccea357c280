// A firmware image file as the update reads it: the header fields, the checks, the module choice, and the
// pieces of an accepted image, which must put the text back together within one frame each.
#include "FuzzSupport.h"
#include "platform/AnsiText.h"
#include "station/FirmwareFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sd;
    const QString path = fuzz::writeScratch(QStringLiteral("image.kvr"), fuzz::bytesOf(data, size));
    QStringList lines;
    QString error;
    if (!loadLines(path, &lines, &error))
        fuzz::fail("the scratch file can be read", error);

    const FirmwareCheck check = checkFirmwareLines(lines);
    const QString text = firmwareText(lines);
    SD_FUZZ_CHECK(checkFirmwareText(text).ok() == check.ok(), check.detail);
    SD_FUZZ_CHECK(check.ok() == check.detail.isEmpty(), check.detail);
    const QString header = lines.value(0);
    (void)readFirmwareHeader(header);
    for (unsigned swVer : {200u, 300u, 1061u}) {
        const int module = firmwareModuleFor(swVer, header);
        SD_FUZZ_CHECK(module == 0 || firmwareModule(module), QString::number(module));
        (void)firmwareVersions(header, module);
    }
    if (!check.ok())
        return 0;
    for (int module = 1; module <= 4; ++module)
        (void)checkFirmwareFits(text, module);
    const QStringList pieces = firmwarePieces(text);
    for (const QString& piece : pieces)
        SD_FUZZ_CHECK(piece.size() <= kFirmwarePieceLength && !piece.isEmpty(), piece);
    SD_FUZZ_CHECK(pieces.join(QString()) == text, text);
    return 0;
}
