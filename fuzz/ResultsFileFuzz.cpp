// Production mode's results file: whatever a cut or a hand left in it, a result line appended after its last
// whole line is read back, and an ok line makes its serial done.
#include "FuzzSupport.h"
#include "platform/Csv.h"
#include "station/Production.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sd;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    QString error;
    const auto done = production::doneSerials(bytes, &error);
    if (!done) {
        SD_FUZZ_CHECK(!error.isEmpty(), QString());
        return 0;
    }
    // The serial a result names is any text: the input's own first line serves.
    const QString serial = QString::fromUtf8(bytes.left(bytes.indexOf('\n')));
    const production::Result r{QDateTime::fromMSecsSinceEpoch(0).toUTC(), serial, production::kOk,
                               QStringLiteral("programmed \"keys\",network"), QStringLiteral("snap")};
    QByteArray whole = bytes.left(bytes.lastIndexOf('\n') + 1);
    QStringList lines;
    if (csv::lines(whole, &lines) && lines.isEmpty())
        whole = production::kResultsHeader.toUtf8() + "\r\n";
    const QByteArray after = whole + production::resultLine(r).toUtf8() + "\r\n";
    const auto more = production::doneSerials(after, &error);
    SD_FUZZ_CHECK(more && more->contains(serial), QString::fromUtf8(after));
    for (const QString& before : *done)
        SD_FUZZ_CHECK(more->contains(before), before);
    return 0;
}
