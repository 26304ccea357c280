// The diagnostics log: a 64 KiB area read from flash, cut into records and decoded into rows; the rows saved
// to a file read back as the same rows. The input fills the area from the start, the rest erased, or tiled
// over all of it (a log that has wrapped with no erased record).
#include "FuzzSupport.h"
#include "station/DiagnosticsLog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sd;
    if (size < 2)
        return 0;
    const unsigned versions[] = {200, 300, 1061};
    const unsigned version = versions[data[0] % 3];
    const bool tiled = data[1] & 1;
    const QByteArray input = fuzz::bytesOf(data + 2, size - 2);

    QByteArray area;
    if (tiled && !input.isEmpty()) {
        while (area.size() < diagnostics::kLogBytes)
            area.append(input);
    } else {
        area = input;
    }
    area = area.left(diagnostics::kLogBytes);
    area.append(QByteArray(diagnostics::kLogBytes - area.size(), '\xFF'));

    QString error;
    const auto records = diagnostics::cutRecords(QString::fromLatin1(area.toHex()), version, &error);
    if (!records)
        fuzz::fail("a whole area in hex is cut into records", error);
    const int newest = diagnostics::newestRecord(*records);
    SD_FUZZ_CHECK(newest >= -1 && newest < records->size(), QString::number(newest));
    const QList<diagnostics::Row> rows = diagnostics::decodeLog(*records);

    const QString path = fuzz::scratchPath(QStringLiteral("log.txt"));
    if (!diagnostics::saveLog(path, rows, &error))
        fuzz::fail("the rows can be saved", error);
    const auto back = diagnostics::loadLog(path, &error);
    if (!back)
        fuzz::fail("a saved log loads", error);
    SD_FUZZ_CHECK(back->size() == rows.size(), error);
    for (qsizetype i = 0; i < rows.size(); ++i)
        SD_FUZZ_CHECK(back->at(i) == rows.at(i),
                      rows.at(i).line() + QStringLiteral("\n") + back->at(i).line());
    return 0;
}
