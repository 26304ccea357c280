// The whitelist as read from the station: a 64-byte entry, the header and the whole area. An entry whose
// cells the grid accepts is written and read back as the same entry.
#include "FuzzSupport.h"
#include "station/WhitelistRecords.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sd;
    if (size < 1)
        return 0;
    const unsigned versions[] = {200, 256, 1061};
    const unsigned version = versions[data[0] % 3];
    const QByteArray bytes = fuzz::bytesOf(data + 1, size - 1);

    QByteArray entryBytes = bytes.left(whitelist::kEntryBytes);
    entryBytes.append(QByteArray(whitelist::kEntryBytes - entryBytes.size(), '\xFF'));
    if (const auto entry = whitelist::decodeEntry(entryBytes, version)) {
        int column = 0;
        QString problem;
        if (const auto accepted = whitelist::entryOf(whitelist::cellsOf(*entry), &column, &problem)) {
            const auto back = whitelist::decodeEntry(whitelist::encodeEntry(*accepted, version), version);
            SD_FUZZ_CHECK(back && *back == *accepted, whitelist::cellsOf(*accepted).join(u','));
        }
    }

    QByteArray header = bytes.left(whitelist::kHeaderWriteBytes);
    header.append(QByteArray(whitelist::kHeaderWriteBytes - header.size(), '\0'));
    SD_FUZZ_CHECK(whitelist::encodeHeader(whitelist::decodeHeader(header)) == header,
                  QString::fromLatin1(header.toHex()));

    // Program writes every row once, whatever position the station held.
    const whitelist::AreaContents area =
        whitelist::decodeArea(bytes, version, bytes.isEmpty() ? 0 : static_cast<quint8>(bytes.back()));
    const int count = static_cast<int>(area.entries.size());
    const whitelist::ProgramOrder order = whitelist::programOrder(count, area.last);
    std::vector<int> rows = order.rows;
    std::sort(rows.begin(), rows.end());
    SD_FUZZ_CHECK(static_cast<int>(rows.size()) == count, QString::number(area.last));
    for (int i = 0; i < count; ++i)
        SD_FUZZ_CHECK(rows[i] == i + 1, QString::number(area.last));
    return 0;
}
