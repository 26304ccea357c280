// The station protocol decoder: one literal frame of each command, message and reply and what it decodes
// to; frames it cannot place; the APN user and password masked in every form; replies paired in a log.
#include "link/Communicatie.h"
#include "link/ProtocolDecoder.h"

#include <gtest/gtest.h>

namespace sd::protocol {
namespace {

using P = QList<Param>;
// Short names for the direction each case is decoded as; the same frame text is passed with one or
// the other.
constexpr Direction kOut = Direction::Sent;
constexpr Direction kIn = Direction::Received;

// One row of the decode table: the bare payload, which BuildFrame wraps with STX, four checksum
// digits, ETX and the frame end, then every field the decoded Frame must show.
struct Case {
    const char* payload;
    Direction direction;
    const char* unit;
    const char* name;
    bool reply;
    P params;
    // The byte count of the data field, so "0A0B0C0D" gives 4; the text data of the build-number
    // reply counts one per character, giving 18.
    int dataLength;
    const char* data;
};

// 86 hex digits, that is 43 bytes, the size of one connector record as the reply to read connector
// configuration carries it.
const QString kConRecord = QString(86, QLatin1Char('0'));

TEST(ProtocolDecoder, EveryCommandAndReplyDecodesToItsNameUnitAndParameters) {
    // Each payload opens with two address bytes, destination then source: rows between FD and a
    // unit name only that unit, while frames between two other ends, such as "80056A" from box 5
    // to the ChargePoint, name both with an arrow.
    const Case cases[] = {
        {"80FDEB", kOut, "ChargePoint", "versions", false, {}, 0, ""},
        {"FD80EB0140014007", kIn, "ChargePoint", "versions", true,
         P{{"firmware", "320"}, {"connector", "320"}, {"build", "7"}}, 0, ""},
        {"80FDF0010004", kOut, "ChargePoint", "read EEPROM (16-bit)", false,
         P{{"address", "0x0100"}, {"length", "4"}}, 0, ""},
        {"FD80F00100040A0B0C0D", kIn, "ChargePoint", "read EEPROM (16-bit)", true,
         P{{"address", "0x0100"}, {"length", "4"}}, 4, "0A0B0C0D"},
        {"80FDF1002002ABCD", kOut, "ChargePoint", "write EEPROM (16-bit)", false,
         P{{"address", "0x0020"}, {"length", "2"}}, 2, "ABCD"},
        {"FD80F1002002", kIn, "ChargePoint", "write EEPROM (16-bit)", true,
         P{{"address", "0x0020"}, {"length", "2"}}, 0, ""},
        {"80FDF200000010", kOut, "ChargePoint", "erase EEPROM (16-bit)", false,
         P{{"address", "0x0000"}, {"end", "0x0010"}}, 0, ""},
        {"80FDF30001000032", kOut, "ChargePoint", "read flash", false,
         P{{"address", "0x00010000"}, {"length", "50"}}, 0, ""},
        {"FD80F300010000024142", kIn, "ChargePoint", "read flash", true,
         P{{"address", "0x00010000"}, {"length", "2"}}, 2, "4142"},
        {"80FDF50001000002", kOut, "ChargePoint", "erase flash", false,
         P{{"address", "0x00010000"}, {"block", "2"}}, 0, ""},
        {"80FDF7010000ABC", kOut, "ChargePoint", "write flash", false, P{{"address", "0x010000"}}, 3, "ABC"},
        {"80FDF80000002010", kOut, "ChargePoint", "read EEPROM (32-bit)", false,
         P{{"address", "0x00000020"}, {"length", "16"}}, 0, ""},
        {"03FDF900000010020102", kOut, "ChargeBox 3", "write EEPROM (32-bit)", false,
         P{{"address", "0x00000010"}, {"length", "2"}}, 2, "0102"},
        {"80FDFA0000000000000100", kOut, "ChargePoint", "erase EEPROM (32-bit)", false,
         P{{"address", "0x00000000"}, {"end", "0x00000100"}}, 0, ""},
        {"80FDFB0C", kOut, "ChargePoint", "reset all", false, P{{"status", "12"}}, 0, ""},
        {"BCFD350C", kOut, "all boxes", "reset connectors", false, P{{"status", "12"}}, 0, ""},
        {"BCFD1112345670503", kOut, "all boxes", "change address", false,
         P{{"serial", "1234567"}, {"address", "ChargeBox 5"}, {"form", "3"}}, 0, ""},
        {"80056A", kIn, "ChargeBox 5 \u2192 ChargePoint", "address announce", true, {}, 0, ""},
        {"01FD33", kOut, "ChargeBox 1", "read connector configuration", false, {}, 0, ""},
        {"01FD342800100100AA", kOut, "ChargeBox 1", "write connector configuration", false,
         P{{"mask", "28001001"}}, 2, "00AA"},
        {"80FD40", kOut, "ChargePoint", "build number", false, {}, 0, ""},
        {"FD8040BUILD NUMBER IS42.", kIn, "ChargePoint", "build number", true, {}, 18, "BUILD NUMBER IS42."},
        {"02FD43", kOut, "ChargeBox 2", "read CCID", false, {}, 0, ""},
        {"FD0243123456789012345678", kIn, "ChargeBox 2", "read CCID", true, P{{"CCID", "123456789012345678"}},
         0, ""},
        {"80FDEC0300010000", kOut, "ChargePoint", "firmware information", false,
         P{{"module", "3"}, {"address", "0x00010000"}}, 0, ""},
        {"FD80EC07", kIn, "ChargePoint", "firmware information", true, P{{"status", "07"}}, 0, ""},
        {"FD80ED11", kIn, "ChargePoint", "firmware status", true, P{{"status", "11"}}, 0, ""},
        {"BC80E080", kIn, "ChargePoint \u2192 all boxes", "firmware start", false, P{{"unit", "ChargePoint"}},
         0, ""},
        {"8070E1", kIn, "box in update mode \u2192 ChargePoint", "firmware box ready", false, {}, 0, ""},
        {"7080E20005", kIn, "ChargePoint \u2192 box in update mode", "firmware data", false,
         P{{"block", "5"}}, 0, ""},
        {"8070E3", kIn, "box in update mode \u2192 ChargePoint", "firmware box received", false, {}, 0, ""},
        {"8070E4AA00", kIn, "box in update mode \u2192 ChargePoint", "firmware box programmed", false,
         P{{"code", "AA00"}}, 0, ""},
        {"BC80E5", kIn, "ChargePoint \u2192 all boxes", "firmware finished", false, {}, 0, ""},
    };
    // SCOPED_TRACE puts the payload into every failure message, so a bad row can be told from the
    // others.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        const Frame f = decodeFrame(BuildFrame(QLatin1String(c.payload)), c.direction);
        // ASSERT returns from the whole test, so rows after the first one that fails to decode are
        // not checked; the problem text says why it failed.
        ASSERT_TRUE(f.decoded) << f.problem.toStdString();
        // BuildFrame computes the checksum, so every row must verify.
        EXPECT_TRUE(f.checksumOk);
        EXPECT_EQ(f.unit, QString::fromUtf8(c.unit));
        EXPECT_EQ(f.name, QLatin1String(c.name));
        EXPECT_EQ(f.reply, c.reply);
        EXPECT_EQ(f.params, c.params);
        EXPECT_EQ(f.dataLength, c.dataLength);
        EXPECT_EQ(f.data, QLatin1String(c.data));
        // No row here is expected to be masked, so each must keep its data bytes as they were
        // sent.
        EXPECT_FALSE(f.masked);
    }
    // The connector record is the reply's data.
    const Frame record = decodeFrame(BuildFrame(QStringLiteral("FD0133") + kConRecord), kIn);
    // The 43 bytes of kConRecord all count as data, with no parameters taken out of them.
    EXPECT_EQ(record.dataLength, 43);
}

TEST(ProtocolDecoder, FramesItCannotPlaceAreMarkedAndShownRaw) {
    // Each row gives the text as decodeFrame receives it, unframed or hand-framed where the fault
    // lies in the framing, and the exact problem text expected.
    struct Bad {
        QString text;
        const char* problem;
    } cases[] = {
        {BuildFrame(QStringLiteral("80FD99")), "unknown command 0x99"},
        {QStringLiteral("80FDEB"), "no STX"},
        {kSTX + QStringLiteral("80FDEB12"), "no ETX"},
        {kSTX + QStringLiteral("80") + kETX, "too short"},
        {BuildFrame(QStringLiteral("8XFDEB")), "header is not hex"},
        {BuildFrame(QStringLiteral("80FDF8ZZ00000010")), "address is not hex"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.problem);
        const Frame f = decodeFrame(c.text, kIn);
        EXPECT_FALSE(f.decoded);
        EXPECT_EQ(f.problem, QLatin1String(c.problem));
        // An undecoded frame still keeps its raw text, and its decoded line says "not decoded"
        // instead of a name.
        EXPECT_FALSE(f.raw.isEmpty());
        EXPECT_TRUE(decodedLine(Entry{1, {}, 0, f, {}, 0, -1, 0}).contains(QLatin1String("not decoded")));
    }
    // A wrong checksum still decodes, and says so.
    QString spoilt = BuildFrame(QStringLiteral("80FDEB"));
    // Index 7 is the first checksum digit: STX sits at 0 and the six payload digits at 1 to 6.
    spoilt[7] = QLatin1Char('0');
    const Frame f = decodeFrame(spoilt, kIn);
    // A checksum mismatch alone does not stop decoding; it shows only in checksumOk.
    EXPECT_TRUE(f.decoded);
    EXPECT_FALSE(f.checksumOk);
}

TEST(ProtocolDecoder, OddInputIsMarkedRawAndNeverReadPastItsEnd) {
    // QString copies so the markers can be joined with + into each odd input.
    const QString stx(kSTX), etx(kETX);
    // Rows cover empty input, markers alone or reversed, NUL characters, kMaskedDigit where the
    // header should be, and a 5000-character address field that must be rejected without running
    // past the text.
    struct Odd {
        QString text;
        const char* problem;
    } cases[] = {
        {QString(), "no STX"},
        {stx, "no ETX"},
        {etx + stx, "no ETX"},
        {stx + etx, "too short"},
        {stx + QString(5, QChar(0)) + etx, "too short"},
        {stx + QString(6, protocol::kMaskedDigit) + QStringLiteral("0000") + etx, "header is not hex"},
        {stx + QStringLiteral("80FDF8") + QString(5000, QLatin1Char('Z')) + etx, "address is not hex"},
    };
    for (const Odd& c : cases) {
        SCOPED_TRACE(c.problem);
        const Frame f = decodeFrame(c.text, kIn);
        EXPECT_FALSE(f.decoded);
        EXPECT_EQ(f.problem, QLatin1String(c.problem));
    }
    // A frame that never ends is given up as raw, and the next one decodes.
    LogDecoder decoder;
    // The log-line header feed expects before the report; RD marks received reports and WR sent
    // ones, as the later tests pair them.
    const QString prefix = QStringLiteral("13-12-26 10:00:00.000  LM  RD 00  ");
    // (the frame so far, then the rest as stray bytes)
    const std::vector<Entry> endless = decoder.feed(prefix + stx + QString(5000, QLatin1Char('1')));
    // STX followed by 5000 digits and no ETX: the decoder gives up on the frame and yields two
    // raw, undecoded entries.
    ASSERT_EQ(endless.size(), 2u);
    EXPECT_FALSE(endless[0].frame->decoded);
    EXPECT_FALSE(endless[1].frame->decoded);
    // After giving up, the decoder is not left inside the old frame: the next complete frame
    // decodes as one entry.
    const std::vector<Entry> next = decoder.feed(prefix + BuildFrame(QStringLiteral("FD80EB0425011A2A")));
    ASSERT_EQ(next.size(), 1u);
    EXPECT_TRUE(next[0].frame && next[0].frame->decoded);
    // A frame begun but not ended yields nothing yet; finish then flushes it as one entry with the
    // problem "no ETX".
    EXPECT_TRUE(decoder.feed(prefix + stx + QStringLiteral("FD80")).empty());
    const std::vector<Entry> cut = decoder.finish();
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].frame->problem, QLatin1String("no ETX"));
}

// "canary" as the station holds it at the start of the APN user field of each firmware range.
TEST(ProtocolDecoder, TheApnUserAndPasswordBytesAreMaskedByAddressInEveryRange) {
    // The address after the command places the data: "FD80F8 00000280 06" reads 6 bytes at 0x280.
    // Each masked run becomes the three bullets whatever its length, so "FD80F0 027E 04 AABB6361"
    // keeps the two bytes before the field and hides the two inside it.
    struct Masked {
        const char* payload;
        Direction direction;
        const char* data;  // as decoded
    } cases[] = {
        {"FD80F8000002800663616E617279", kIn, "\u2022\u2022\u2022"},   // from 1024, read
        {"80FDF9000001C00663616E617279", kOut, "\u2022\u2022\u2022"},  // 256-1023, write
        {"80FDF106600663616E617279", kOut, "\u2022\u2022\u2022"},      // below 256, 16-bit
        {"FD80F0027E04AABB6361", kIn, "AABB\u2022\u2022\u2022"},       // a chunk into the field
        {"80FDF9000002FE04616E4142", kOut, "\u2022\u2022\u20224142"},  // ... and out of it
        {"BCFDF900000280026361", kOut, "\u2022\u2022\u2022"},          // to every unit
    };
    for (const Masked& c : cases) {
        SCOPED_TRACE(c.payload);
        const QString frame = BuildFrame(QLatin1String(c.payload));
        const Frame f = decodeFrame(frame, c.direction);
        EXPECT_TRUE(f.masked);
        EXPECT_EQ(f.data, QString::fromUtf8(c.data));
        // The raw text, the decoded line and the JSON line must all leave out the hex of the
        // secret bytes.
        for (const QString& form : {f.raw, decodedLine(Entry{1, {}, 0, f, {}, 0, -1, 0}),
                                    jsonLine(Entry{1, {}, 0, f, {}, 0, -1, 0})}) {
            EXPECT_FALSE(form.contains(QLatin1String("6361"), Qt::CaseInsensitive)) << form.toStdString();
            EXPECT_FALSE(form.contains(QLatin1String("616E"), Qt::CaseInsensitive)) << form.toStdString();
        }
        // The checksum is hidden as well: the frame ends in four checksum digits, ETX and the
        // frame end, so mid(size - 6, 4) is the checksum, and raw must not hold it.
        EXPECT_TRUE(f.checksumHidden);
        EXPECT_FALSE(f.raw.contains(frame.mid(frame.size() - 6, 4))) << f.raw.toStdString();
        EXPECT_TRUE(
            decodedLine(Entry{1, {}, 0, f, {}, 0, -1, 0}).contains(QStringLiteral("checksum hidden")));
        // The raw report keeps its length; its checksum is masked too, ETX stays.
        FrameMasker masker;
        const QString report = masker.maskReport(frame);
        EXPECT_EQ(report.size(), frame.size());
        EXPECT_EQ(report.right(6), QString(4, kMaskedDigit) + frame.right(2));
    }
    // A ChargeBox's EEPROM and the ChargePoint's other addresses keep their bytes.
    for (const char* payload :
         {"FD03F8000002800263616E", "FD80F8000003000263616E", "80FDF3000002800263616E"}) {
        SCOPED_TRACE(payload);
        const Frame f = decodeFrame(BuildFrame(QLatin1String(payload)), kIn);
        EXPECT_FALSE(f.masked);
        EXPECT_FALSE(f.checksumHidden);
        EXPECT_TRUE(f.checksumOk);
    }
}

// A saved log holds masked frames: their checksum cannot add up, and that is no fault of the line.
TEST(ProtocolDecoder, AMaskedFrameReadBackFromALogIsNotCalledAFaultButABadChecksumIs) {
    // Runs one WR line through decodeLog and returns its decoded line, or an empty string if no
    // entry came out.
    const auto lineOf = [](const QString& report) {
        const std::vector<Entry> e =
            decodeLog({QStringLiteral("13-12-26 10:00:00.000  LM  WR 00  ") + report});
        EXPECT_EQ(e.size(), 1u);
        return e.empty() ? QString() : decodedLine(e.front());
    };
    FrameMasker masker;
    // A write at 0x1C0 masked as the raw log saves it: data and checksum digits both become
    // kMaskedDigit, so the checksum cannot be checked on reading back.
    const QString saved = masker.maskReport(BuildFrame(QStringLiteral("80FDF9000001C00663616E617279")));
    ASSERT_TRUE(saved.contains(kMaskedDigit));
    const QString masked = lineOf(saved);
    EXPECT_TRUE(masked.contains(QStringLiteral("write EEPROM (32-bit)"))) << masked.toStdString();
    EXPECT_FALSE(masked.contains(QStringLiteral("checksum wrong"))) << masked.toStdString();

    // Address 0x300 lies outside the APN field, so nothing is masked and a wrong checksum must
    // still be reported.
    QString spoilt = BuildFrame(QStringLiteral("80FDF9000003000663616E617279"));
    // size - 3 is the last checksum digit, before ETX and the frame end; flipping between '0' and
    // '1' always changes it.
    spoilt[spoilt.size() - 3] =
        spoilt[spoilt.size() - 3] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    const QString bad = lineOf(spoilt);
    EXPECT_TRUE(bad.contains(QStringLiteral("checksum wrong"))) << bad.toStdString();
}

// Once a log has seen the firmware, only that layout's APN addresses are secret: on 256-1023 the connector
// list's records 12 and 13 lie where firmware below 256 keeps the APN block, and support needs them.
TEST(ProtocolDecoder, AfterTheVersionReplyOnlyThatFirmwaresApnBlockIsMasked) {
    // 0x012C is 300, the firmware version this reply reports.
    const QString versions = BuildFrame(QStringLiteral("FD80EB012C011A07"));  // firmware 300
    // A read of 8 bytes at 0x640 whose data is not secret for firmware 300, but which is masked
    // while the firmware is unknown.
    const QString list = BuildFrame(QStringLiteral("FD80F80000064008") + QStringLiteral("0123456789ABCDEF"));
    // The password at 256-1023 ("a1"), and the same bytes where 1024 on keeps it.
    const QString password = BuildFrame(QStringLiteral("80E6369B0D52E5448A7B"));
    const QString elsewhere = BuildFrame(QStringLiteral("80FDF900000280026131"));
    // The 16 data digits, found by stepping back over the frame end, ETX and four checksum digits.
    const auto dataOf = [](const QString& frame) { return frame.mid(frame.size() - 6 - 2 * 8, 2 * 8); };

    // The raw log: both directions share what the received one learns.
    Firmware firmware;
    // Both maskers share one Firmware object, so the version the received masker reads from the
    // reply also narrows what the sent one masks.
    FrameMasker sent(&firmware), received(&firmware);
    EXPECT_TRUE(received.maskReport(list).contains(kMaskedDigit));  // not known yet: every range
    received.maskReport(versions);
    EXPECT_EQ(firmware, Firmware(300));
    EXPECT_EQ(received.maskReport(list), list);
    EXPECT_EQ(sent.maskReport(elsewhere), elsewhere);
    const QString masked = sent.maskReport(password);
    // The last 10 characters are 4 data digits, 4 checksum digits, ETX and the frame end; the 8
    // digits before the end must all be masked.
    EXPECT_EQ(masked.mid(masked.size() - 10, 8), QString(8, kMaskedDigit)) << masked.toStdString();

    // The decoded log learns it from the version reply as well, whether or not the log was masked.
    const QString prefix = QStringLiteral("13-12-26 10:00:00.000  LM  RD 00  ");
    const QString wrote = QStringLiteral("13-12-26 10:00:00.000  LM  WR 00  ");
    // The decoded log must give the same entries whether the password frame was logged plain or
    // already masked.
    for (const QString& pass : {password, masked}) {
        const std::vector<Entry> all =
            decodeLog({prefix + list, prefix + versions, prefix + list, wrote + pass, wrote + elsewhere});
        ASSERT_EQ(all.size(), 5u);
        // Entry 0 precedes the version reply and is masked, while entry 2, the same read after it,
        // is shown whole with a good checksum.
        EXPECT_TRUE(all[0].frame->masked);
        EXPECT_FALSE(all[2].frame->masked);
        EXPECT_EQ(all[2].frame->data, dataOf(list));
        EXPECT_TRUE(all[2].frame->checksumOk);
        EXPECT_EQ(all[3].frame->data, kMask);
        EXPECT_TRUE(all[3].frame->checksumHidden);
        for (const QString& form : {decodedLine(all[3]), jsonLine(all[3])}) {
            EXPECT_FALSE(form.contains(QStringLiteral("6131"))) << form.toStdString();
            EXPECT_FALSE(form.contains(password.mid(password.size() - 6, 4))) << form.toStdString();
        }
        // Under firmware 300, 0x280 belongs to no APN field, so the same bytes written there stay
        // visible.
        EXPECT_EQ(all[4].frame->data, QStringLiteral("6131"));
    }
}

// A short password narrows to a few candidates by its frame's checksum: neither is logged, in any form.
TEST(ProtocolDecoder, AShortSecretsBytesAndItsFramesChecksumAreInNoForm) {
    // Two short secrets, whose few possible byte values could be found from the checksum if it
    // were logged.
    for (const char* secret : {"a1", "K^z"}) {
        const QString hex = QString::fromLatin1(QByteArray(secret).toHex().toUpper());
        // The byte count as two hex digits: "a1" gives four hex digits, so 4 / 2 = 2 and "02".
        const QString length = QStringLiteral("%1").arg(hex.size() / 2, 2, 16, QLatin1Char('0'));
        // Written from 1024 on, read back, written below 256.
        for (const QString& payload :
             {QStringLiteral("80FDF9000002C0") + length + hex,
              QStringLiteral("FD80F8000002C0") + length + hex, QStringLiteral("80FDF10650") + length + hex}) {
            SCOPED_TRACE(payload.toStdString());
            const QString frame = BuildFrame(payload);
            const QString checksum = frame.mid(frame.size() - 6, 4);
            // Payloads addressed to FD are replies and are logged as RD; the rest are logged as
            // WR.
            const QString line =
                QStringLiteral("13-12-26 10:00:00.000  LM  %1 00  ")
                    .arg(payload.startsWith(QLatin1String("FD")) ? QLatin1String("RD") : QLatin1String("WR"));
            FrameMasker masker;
            const QString raw = masker.maskReport(frame);
            const std::vector<Entry> all = decodeLog({line + raw});
            ASSERT_EQ(all.size(), 1u);
            // The masked raw report, both decoded forms of its entry, and a whole file written as
            // JSON lines.
            for (const QString& form : {raw, decodedLine(all[0]), jsonLine(all[0]),
                                        QString::fromUtf8(decodedFile({line + raw}, LogFormat::JsonLines))}) {
                EXPECT_FALSE(form.contains(hex)) << form.toStdString();
                EXPECT_FALSE(form.contains(checksum)) << form.toStdString();
            }
        }
    }
}

TEST(ProtocolDecoder, AFrameSplitOverReportsIsMaskedAsItArrives) {
    // A write of 32 bytes at 0x280, all inside the APN field, with 64 data digits.
    const QString frame =
        BuildFrame(QStringLiteral("80FDF900000280") + QStringLiteral("20") + QString(64, QLatin1Char('6')));
    // One masker for both reports: it keeps its place in the frame between calls.
    FrameMasker masker;
    const QString first = masker.maskReport(frame.left(20));
    const QString second = masker.maskReport(frame.mid(20));
    // The first 17 characters are STX, the 14 header digits and the two length digits; the next 3
    // are data and are masked.
    EXPECT_EQ(first, frame.left(17) + QString(3, kMaskedDigit));
    // The rest of the data and the checksum.
    EXPECT_EQ(second.left(65), QString(65, kMaskedDigit));
    EXPECT_EQ(second.mid(65), frame.mid(85));
}

TEST(ProtocolDecoder, ALogPairsEachReplyWithItsRequestAndMarksRetries) {
    // Builds one log line and puts three NUL characters after the frame, which the decoder must
    // skip.
    const auto line = [](const char* time, const char* dir, const QString& frame) {
        return QStringLiteral("13-12-26 10:00:%1  LM  %2 00  ").arg(QLatin1String(time), QLatin1String(dir)) +
               frame + QString(3, QChar(0));
    };
    const QString read = BuildFrame(QStringLiteral("80FDF0010002"));
    const QString reply = BuildFrame(QStringLiteral("FD80F00100020102"));
    // Seven lines give six entries: a note, a version request, a read and its resend, a reply
    // spread over two reports and merged into one entry, and the junk.
    const QStringList lines{
        QStringLiteral("13-12-26 10:00:00.000  Arrival of LM (Serial=1)"),
        line("01.000", "WR", BuildFrame(QStringLiteral("80FDEB"))),
        line("01.000", "WR", read),
        line("02.000", "WR", read),
        // the reply in two reports
        line("02.010", "RD", reply.left(10)),
        line("02.017", "RD", reply.mid(10) + QChar(0xFF)),
        line("02.020", "RD", QStringLiteral("junk")),
    };
    const std::vector<Entry> all = decodeLog(lines);
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0].note, QLatin1String("Arrival of LM (Serial=1)"));
    // Entries are numbered from 1, as the "5" leading the decoded line shows; the second read is a
    // retry of entry 3.
    EXPECT_EQ(all[3].retryOf, 3);
    ASSERT_TRUE(all[4].frame);
    EXPECT_TRUE(all[4].frame->reply);
    // The reply is paired with the first read, entry 3, and its time runs from 01.000 to the
    // report that completed it at 02.017: 1017 ms.
    EXPECT_EQ(all[4].answers, 3);
    EXPECT_EQ(all[4].tookMs, 1017);
    // The 0xFF after the frame end is not part of the data.
    EXPECT_EQ(all[4].frame->data, QLatin1String("0102"));
    ASSERT_TRUE(all[5].frame);
    EXPECT_FALSE(all[5].frame->decoded);
    EXPECT_EQ(all[5].frame->raw, QLatin1String("junk"));
    EXPECT_EQ(decodedLine(all[4]),
              QStringLiteral("5  13-12-26 10:00:02.017  \u2190  ChargePoint  read EEPROM (16-bit) reply  "
                             "address=0x0100 length=2  [2] 0102  (answers #3 after 1017 ms)"));
    // Empty filters are ignored, and the text filter ignores case, so "0X0100" finds
    // address=0x0100.
    EXPECT_TRUE(matches(all[4], QStringLiteral("ChargePoint"), QStringLiteral("read EEPROM (16-bit)"), {}));
    EXPECT_FALSE(matches(all[4], QStringLiteral("ChargeBox 1"), {}, {}));
    EXPECT_TRUE(matches(all[4], {}, {}, QStringLiteral("0X0100")));
    EXPECT_FALSE(matches(all[4], {}, {}, QStringLiteral("0x0200")));
}

// The restart sends the connector reset to all boxes twice on purpose, so the second must not be
// marked as a retry.
TEST(ProtocolDecoder, TheRestartsSecondResetOfTheConnectorsIsNoRetry) {
    const QString prefix = QStringLiteral("13-12-26 10:00:00.000  LM  WR 00  ");
    const QString reset = BuildFrame(QStringLiteral("BCFD350C"));
    const QString resetAll = BuildFrame(QStringLiteral("80FDFB0C"));
    const std::vector<Entry> all =
        decodeLog({prefix + reset, prefix + reset, prefix + resetAll, prefix + resetAll});
    ASSERT_EQ(all.size(), 4u);
    // retryOf 0 means the entry is not a retry.
    EXPECT_EQ(all[1].retryOf, 0);
    EXPECT_FALSE(decodedLine(all[1]).contains(QStringLiteral("retry"))) << decodedLine(all[1]).toStdString();
    // The ChargePoint answers its reset: one sent again unanswered is a retry.
    EXPECT_EQ(all[3].retryOf, 3);
}

}  // namespace
}  // namespace sd::protocol
