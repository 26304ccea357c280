// Production mode's values file: every row it accepts is found by its serial and holds only values a
// configuration file keeps, and the rows written out again read back the same.
#include "FuzzSupport.h"
#include "platform/Csv.h"
#include "station/Production.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sd;
    QString error;
    // A refused input must give an error that begins with "line ".
    const auto file = production::ValuesFile::parse(fuzz::bytesOf(data, size), &error);
    if (!file) {
        SD_FUZZ_CHECK(error.startsWith(QLatin1String("line ")), error);
        return 0;
    }
    // The text is rebuilt from what was parsed: the serial column first, then one "section/key"
    // heading per column, each passed through csv::field.
    QStringList header{production::kSerialColumn};
    for (const production::Value& column : file->columns())
        header << csv::field(column.section + QLatin1Char('/') + column.key);
    QString text = header.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const production::StationValues& row : file->rows()) {
        // find must return this very row, which holds only if no two accepted rows share a serial.
        SD_FUZZ_CHECK(file->find(row.serial) == &row, row.serial);
        // cells has one slot per header position, empty unless a value fills it; v.column - 1 maps
        // the value's column number onto that position.
        QStringList cells(header.size());
        cells[0] = csv::field(row.serial);
        for (const production::Value& v : row.values) {
            // Accepted values are never empty and have no surrounding whitespace, so csv::field
            // and a second parse keep them unchanged.
            SD_FUZZ_CHECK(!v.value.isEmpty() && v.value.trimmed() == v.value, v.value);
            cells[v.column - 1] = csv::field(v.value);
        }
        text += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    const auto back = production::ValuesFile::parse(text.toUtf8(), &error);
    // The rebuilt text must parse with the same row count, and row by row with the same serial and
    // the same keys and values in the same order.
    SD_FUZZ_CHECK(back && back->rows().size() == file->rows().size(), text + error);
    for (std::size_t i = 0; i < back->rows().size(); ++i) {
        const auto& a = file->rows()[i];
        const auto& b = back->rows()[i];
        SD_FUZZ_CHECK(a.serial == b.serial && a.values.size() == b.values.size(), text);
        for (std::size_t k = 0; k < a.values.size(); ++k)
            SD_FUZZ_CHECK(a.values[k].value == b.values[k].value && a.values[k].key == b.values[k].key, text);
    }
    return 0;
}
