// A configuration file as Open reads it: the open check never accepts a file that its own verdict refuses,
// and a sealed document, written and read back, passes the check under the name it was sealed for.
#include "FuzzSupport.h"
#include "platform/AnsiText.h"
#include "station/ConfigurationFile.h"
#include "station/StationSet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sd;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString name = QStringLiteral("fuzz.kvr");

    // The verdict and its reason agree.
    const IniDocument doc = IniDocument::fromText(fromWindows1252(bytes));
    IniDocument checked = doc;
    const config::Verdict verdict = config::checkOpened(checked, name);
    SD_FUZZ_CHECK((verdict == config::Verdict::NotLegal) == !config::whyNotLegal(doc, name).isEmpty(),
                  doc.toText());

    // Open's checks on the file itself.
    fuzz::YesPrompter prompter;
    const QString path = fuzz::writeScratch(name, bytes);
    const config::OpenResult opened = config::checkConfiguration(prompter, path);
    if (opened.result == config::Opened::Loaded && !opened.oldLayout)
        SD_FUZZ_CHECK(config::whyNotLegal(opened.file, name).isEmpty(), opened.file.toText());

    // Writer to reader: whatever was read, sealed and saved opens again as it was written.
    // Save counts the older envelope's Code line and Open does not, as the older tool did; Save never writes
    // that section, so it goes before sealing.
    IniDocument sealed = doc;
    sealed.EraseSection(QStringLiteral("ConfigurationFile"));
    const QString sealedName = QStringLiteral("sealed.kvr");
    config::seal(sealed, sealedName);
    QString error;
    const QString sealedPath = fuzz::scratchPath(sealedName);
    if (!sealed.saveToFile(sealedPath, &error))
        fuzz::fail("a sealed document can be saved", error);
    IniDocument back;
    if (!back.loadFromFile(sealedPath, &error))
        fuzz::fail("a saved document can be loaded", error);
    SD_FUZZ_CHECK(back.GetStrings() == sealed.GetStrings(), sealed.toText());
    SD_FUZZ_CHECK(config::checkOpened(back, sealedName) == config::Verdict::Legal, sealed.toText());
    return 0;
}
