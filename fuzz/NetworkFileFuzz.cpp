// The network file: a file that passes its integrity check, saved again, loads back as the same networks; a
// line's fields survive joining and splitting.
#include "FuzzSupport.h"
#include "station/NetworkFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sd;
    const QString path = fuzz::writeScratch(QStringLiteral("network.dat"), fuzz::bytesOf(data, size));
    network::LoadResult loaded;
    QString error;
    if (!network::loadNetworkFile(path, &loaded, &error))
        return 0;
    if (loaded.rejected)
        SD_FUZZ_CHECK(loaded.lines.isEmpty(), loaded.lines.join(u'\n'));

    for (const QString& line : loaded.lines) {
        const QStringList fields = network::splitFields(line);
        SD_FUZZ_CHECK(network::splitFields(network::joinFields(fields)) == fields, line);
        const network::NetworkLine parsed = network::fromLine(line);
        SD_FUZZ_CHECK(network::fromLine(network::toLine(parsed)).fields() == parsed.fields(), line);
        (void)network::valuesOf(parsed);
    }

    const QString copy = fuzz::scratchPath(QStringLiteral("copy.dat"));
    if (!network::saveNetworkFile(copy, loaded.lines, &error))
        return 0;  // lines it cannot hold as they are are refused, and said so
    network::LoadResult back;
    if (!network::loadNetworkFile(copy, &back, &error))
        fuzz::fail("a saved network file can be loaded", error);
    SD_FUZZ_CHECK(!back.rejected && !back.resealed, loaded.lines.join(u'\n'));
    SD_FUZZ_CHECK(back.lines == loaded.lines,
                  loaded.lines.join(u'\n') + QStringLiteral("\n--\n") + back.lines.join(u'\n'));
    return 0;
}
