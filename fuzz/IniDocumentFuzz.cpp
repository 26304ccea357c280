// The INI document every configuration, network default and settings file is read into: whatever the text,
// the document written and read again holds the same lines, and every key it lists can be read.
#include "FuzzSupport.h"
#include "platform/AnsiText.h"
#include "platform/IniDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sd;
    const IniDocument doc = IniDocument::fromText(fromWindows1252(fuzz::bytesOf(data, size)));
    const IniDocument back = IniDocument::fromText(doc.toText());
    SD_FUZZ_CHECK(back.GetStrings() == doc.GetStrings(), doc.toText());
    for (const QString& section : doc.ReadSections()) {
        SD_FUZZ_CHECK(doc.SectionExists(section), section);
        for (const QString& key : doc.ReadSection(section))
            SD_FUZZ_CHECK(doc.ValueExists(section, key), section + QStringLiteral(" / ") + key);
    }
    return 0;
}
