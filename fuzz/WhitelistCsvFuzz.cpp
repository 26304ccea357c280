// The whitelist's CSV: every entry a file gives passes the grid's own cell checks, and the entries written
// again read back the same.
#include "FuzzSupport.h"
#include "station/WhitelistRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sd;
    QString error;
    const auto entries = whitelist::fromCsv(fuzz::bytesOf(data, size), &error);
    if (!entries) {
        SD_FUZZ_CHECK(!error.isEmpty(), QString());
        return 0;
    }
    for (const whitelist::Entry& entry : *entries) {
        const QStringList cells = whitelist::cellsOf(entry);
        for (int column = whitelist::CardColumn; column <= whitelist::CurrentColumn; ++column)
            SD_FUZZ_CHECK(whitelist::checkCell(column, cells[column - 1]).isEmpty(), cells.join(u','));
    }
    const QByteArray written = whitelist::toCsv(*entries);
    const auto back = whitelist::fromCsv(written, &error);
    SD_FUZZ_CHECK(back && *back == *entries, QString::fromUtf8(written) + error);
    return 0;
}
