// The firmware update flow against the virtual station, in virtual time: whole updates per firmware range
// with the version bounds, each failure with its message and page label, Cancel and kill, and the rules the
// flow decides by (connector-table fields, the ChargeBox percentage divisor).
#include "link/StationCommands.h"
#include "platform/AnsiText.h"
#include "sim/FirmwareChoreography.h"
#include "station/FirmwareUpdate.h"
#include "support/FirmwareImages.h"
#include "support/StationRig.h"

#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace sd {
namespace {

using Outcome = FirmwareUpdate::Outcome;

// Everything the flow showed, as the dialog would show it.
struct Recorder : UpdateObserver {
    // Keeps the runtime so that stepStatus can stamp, in virtual milliseconds, the moment the
    // check shows OK.
    explicit Recorder(Runtime& rt) : rt(rt) {}
    void stepEnabled(UpdateStep step, bool enabled) override { enabled_[int(step)] = enabled; }
    // Keeps the latest text of each step for checks on its final state, and every text in order
    // for the countdown and the "n/a" checks.
    void stepStatus(UpdateStep step, const QString& text) override {
        status[int(step)] = text;
        statuses[int(step)] << text;
        // Each OK on the Check step overwrites the stamp, so checkOkAt holds the time of the last
        // one; it stays -1 if the check never reports OK.
        if (step == UpdateStep::Check && text == QLatin1String("OK"))
            checkOkAt = rt.nowMs();
    }
    // Every test that uses a Recorder therefore also checks that each progress report stays within
    // 0..maximum; only the seconds left are kept.
    void progress(UpdateStep step, int position, int maximum, std::optional<int> secondsLeft) override {
        EXPECT_LE(position, maximum);
        EXPECT_GE(position, 0);
        if (secondsLeft)
            left[int(step)] << *secondsLeft;
    }
    // Only the row index and caption are kept, in order of arrival; the third argument is ignored.
    void boxRow(int index, const QString& caption, const QString&) override {
        rows << index;
        captions << caption;
    }
    void boxStatus(int index, const QString& text) override { rowStatus[index] = text; }
    // messageFailed holds the flag of the last message only, so tests compare the whole message
    // list to be sure there was just one.
    void message(const QString& text, bool failed) override {
        messages << text;
        messageFailed = failed;
    }
    void pageLabel(const QString& text) override { labels << text; }

    // rig below must be declared before rec, because rec is built from rig.rt in Update's
    // initializer list.
    Runtime& rt;
    // The last enabled state of each step; the polling watchers in the cancel, kill and unplug
    // tests read it to see when a phase has begun.
    std::map<int, bool> enabled_;
    std::map<int, QString> status;
    std::map<int, QStringList> statuses;
    std::map<int, QList<int>> left;  // the seconds left each step reported, in order
    std::map<int, QString> rowStatus;
    QList<int> rows;
    QStringList captions;
    QStringList messages;
    bool messageFailed = false;
    QStringList labels;
    // -1 until the Check step shows OK.
    qint64 checkOkAt = -1;
};

// Boxes at 1 and 3, their serials in the connector table; the station version set per case.
sim::Scenario stationWithBoxes(unsigned swVersion) {
    QString error;
    // fromJson reports a parse problem through the error string, not through its return value.
    sim::Scenario s = sim::Scenario::fromJson(
        R"({"boxes": [{"address": 1, "serial": "20230042", "version": 282},
                      {"address": 3, "serial": "20230043", "version": 282}]})",
        &error);
    // EXPECT and not ASSERT: a fatal gtest assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // The version is set after parsing, so one JSON text serves every firmware range.
    s.swVersion = swVersion;
    return s;
}

struct Update {
    // Declaration order matters: rig is built first from the scenario, and rec then takes a
    // reference to rig.rt.
    explicit Update(unsigned sw, sim::Scenario scenario) : rig(std::move(scenario)), rec(rig.rt), sw(sw) {}
    explicit Update(unsigned sw) : Update(sw, stationWithBoxes(sw)) {}

    // Returns the path even when saving failed; the failure is already recorded, and the run that
    // follows then fails on the file.
    QString write(const QStringList& lines, const QString& name = QStringLiteral("image.kvr")) {
        const QString path = dir.filePath(name);
        QString error;
        EXPECT_TRUE(saveLines(path, lines, &error)) << error.toStdString();
        return path;
    }
    // Each call replaces the previous flow; with cancelFirst the flow is cancelled before run(),
    // so it starts out cancelled.
    Outcome run(const QString& path, int module, bool cancelFirst = false) {
        // The flow is kept as a member so that posted callbacks can cancel or kill it and the test
        // can read its failure text afterwards.
        flow = std::make_unique<FirmwareUpdate>(rig.com, rec, path, sw, module);
        if (cancelFirst)
            flow->cancel();
        return flow->run();
    }
    Outcome runImage(const QStringList& lines, int module) { return run(write(lines), module); }
    // The station's flash at the module's start holds the image's text.
    bool imageInFlash(const QStringList& lines, int module) {
        // The Latin-1 bytes of the image's text are compared with the same number of bytes read
        // from the module's flashStart onwards.
        const QByteArray text = firmwareText(lines).toLatin1();
        return rig.station.flash(firmwareModule(module)->flashStart, int(text.size())) == text;
    }

    test::StationRig rig;
    Recorder rec;
    unsigned sw;
    QTemporaryDir dir;
    std::unique_ptr<FirmwareUpdate> flow;
};

// Passes "00F0" followed by the given name, plus two data lines, to test::firmwareImage.
QStringList controllerImage(const char* name) {
    return test::firmwareImage(QStringLiteral("00F0") + QLatin1String(name), {"S1AA", "S1BB"});
}

// A whole update per firmware range, at the bounds where its rules change.
TEST(FirmwareUpdate, WholeUpdatePerRange) {
    struct Case {
        const char* name;
        unsigned sw;
        int module;
        QStringList image;
        QList<int> rows;  // the ChargeBox rows, in the order they appeared
        // The expected final texts of the two programming steps; "n/a" marks a range where the
        // flow skips that part.
        QString boxStatus, pointStatus;
    };
    // The versions sit on each side of the bounds where the rules change: 255/256, 1023/1024/1025
    // and 1060/1061. Below 1024 module 3 is updated and from 1024 module 4; from 1025 on no
    // ChargeBox rows appear and the ChargeBox step ends in "OK" instead of "100 %".
    const Case cases[] = {
        {"ChargePoint image below 256", 200, 1, controllerImage("CHARGEPOINT"), {}, "n/a", "OK"},
        {"ChargeBox image below 256", 200, 2, controllerImage("CHARGEBOX"), {1, 3}, "100 %", "n/a"},
        {"256", 256, 3, test::stationImage(0x500, 0x120), {1, 3}, "100 %", "OK"},
        {"1023", 1023, 3, test::stationImage(0x500, 0x120), {1, 3}, "100 %", "OK"},
        {"1024", 1024, 4, test::stationImage(0x500, 0x120), {1, 3}, "100 %", "OK"},
        {"1025", 1025, 4, test::stationImage(0x500, 0x120), {}, "OK", "OK"},
        {"1060", 1060, 4, test::stationImage(0x500, 0x120), {}, "OK", "OK"},
        {"1061", 1061, 4, test::stationImage(0x500, 0x120), {}, "OK", "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig for each case, so the flash, the command counts and the recorder start
        // empty.
        Update u(c.sw);
        // On a failure, the messages the flow showed are printed to explain it.
        EXPECT_EQ(u.runImage(c.image, c.module), Outcome::Succeeded)
            << u.rec.messages.join('|').toStdString();
        EXPECT_EQ(u.rec.labels, QStringList{kLabelSucceeded});
        EXPECT_EQ(u.rec.messages, QStringList{kFinishedMessage});
        EXPECT_FALSE(u.rec.messageFailed);
        EXPECT_TRUE(u.imageInFlash(c.image, c.module));
        EXPECT_EQ(u.rec.rows, c.rows);
        for (int row : c.rows)
            EXPECT_EQ(u.rec.rowStatus[row], QStringLiteral("100 %")) << row;
        EXPECT_EQ(u.rec.status[int(UpdateStep::Prepare)], QStringLiteral("100 %"));
        EXPECT_EQ(u.rec.status[int(UpdateStep::SendFile)], QStringLiteral("100 %"));
        EXPECT_EQ(u.rec.status[int(UpdateStep::Check)], QStringLiteral("OK"));
        EXPECT_EQ(u.rec.status[int(UpdateStep::ProgramChargeBox)], c.boxStatus);
        EXPECT_EQ(u.rec.status[int(UpdateStep::ProgramChargePoint)], c.pointStatus);
        // The check ends with the first message the station sends after the firmware information: the
        // message its range answers with, not a later one.
        const auto& sent = u.rig.station.firmware().sent();
        ASSERT_FALSE(sent.empty());
        // The station repeats its message every repeatMs. If the check ends less than one interval
        // after the first message, it ended on that message and not on a repeat.
        EXPECT_LT(u.rec.checkOkAt - sent.front().at, u.rig.station.firmware().timing().repeatMs);
        // One erase is sent per block of the module, so the count equals the module's block count.
        EXPECT_EQ(u.rig.station.received(cmdEraseLocFlash), firmwareModule(c.module)->blocks);
        EXPECT_EQ(u.rig.station.received(cmdWriteFirmwareInfo), 1);
        EXPECT_TRUE(u.rig.prompter.shown.empty());
    }
}

// Up to 1023 and from 1061 the station answers the firmware information itself; in between it does not,
// so a lost answer there goes unnoticed while outside it ends the update.
TEST(FirmwareUpdate, FirmwareInfoReplyAwaitedOutside1024To1060) {
    struct Case {
        unsigned sw;
        bool awaited;
    };
    // 1023 and 1061 lie just outside the window, 1024 and 1060 just inside it.
    for (const Case& c : {Case{1023, true}, Case{1024, false}, Case{1060, false}, Case{1061, true}}) {
        SCOPED_TRACE(c.sw);
        Update u(c.sw);
        u.rig.station.addFault({sim::Fault::Kind::Drop, cmdWriteFirmwareInfo, -1, 0, -1});
        // Module 3 below 1024 and module 4 from 1024, as in the other tests.
        const Outcome o = u.runImage(test::stationImage(0x500, 0x120), c.sw < 1024 ? 3 : 4);
        EXPECT_EQ(o, c.awaited ? Outcome::Failed : Outcome::Succeeded);
        if (c.awaited) {
            EXPECT_EQ(u.flow->failureMessage(), kDataTransferMessage);
            EXPECT_EQ(u.flow->failureLabel(), kLabelCheck);
            // The unanswered request is sent three times before the flow fails.
            EXPECT_EQ(u.rig.station.received(cmdWriteFirmwareInfo), 3);
        }
    }
}

// Each way the station can fail an update, with the dialog's message and the page label.
TEST(FirmwareUpdate, FailuresGiveTheirMessageAndLabel) {
    using Timing = sim::FirmwareChoreography::Timing;
    // setUp changes the rig before the run. erases is the erase count the station should have seen
    // when the flow gave up. image and scenario default to the common station image and boxes.
    struct Case {
        const char* name;
        unsigned sw;
        std::function<void(Update&)> setUp;
        QString message, label;
        int erases;  // erase requests the station received
        QStringList image = test::stationImage(0x500, 0x120);
        std::optional<sim::Scenario> scenario = std::nullopt;
    };
    // Builds a setUp that adds one fault of the given kind on the given command before the flow
    // starts.
    const auto fault = [](sim::Fault::Kind kind, int command) {
        return [=](Update& u) { u.rig.station.addFault({kind, command, -1, 0, -1}); };
    };
    // The only box's start is the check's message; the station then reports the end without another.
    sim::Scenario oneBox = stationWithBoxes(320);
    // Only the box at address 1 is kept.
    oneBox.boxes.resize(1);
    // Builds a setUp that copies the current timing, applies the change and stores it back, so the
    // other timing fields keep their defaults.
    const auto timing = [](std::function<void(Timing&)> change) {
        return [=](Update& u) {
            Timing t = u.rig.station.firmware().timing();
            change(t);
            u.rig.station.firmware().setTiming(t);
        };
    };
    // The erase counts in the table follow how far the flow got. It is 0 when it failed on the
    // connector table, before any erase. It is 3 when the first erase went unanswered and was sent
    // again. Otherwise it is 32 for module 3 (below 1024) or 128 for module 4, the full module.
    const Case cases[] = {
        {"no connector-table reply", 320, fault(sim::Fault::Kind::Drop, cmdReadEeprom16),
         kCommunicationMessage, kLabelCommunication, 0},
        {"connector-table reply not hex", 320, fault(sim::Fault::Kind::NonHexData, cmdReadEeprom16),
         kCommunicationMessage, kLabelCommunication, 0},
        {"no erase reply", 1061, fault(sim::Fault::Kind::Drop, cmdEraseLocFlash), kDataTransferMessage,
         kLabelErase, 3},
        {"no write reply", 1061, fault(sim::Fault::Kind::Drop, cmdWriteLocFlashRaw), kDataTransferMessage,
         kLabelTransfer, 128},
        {"bad check status from 1061", 1061,
         [](Update& u) { u.rig.station.firmware().setBadCheckStatus(true); }, kDataTransferMessage,
         kLabelCheck, 128},
        {"check status 0x80 from 1061: neither good status", 1061,
         [](Update& u) { u.rig.station.firmware().setGoodCheckStatus(0x80); }, kDataTransferMessage,
         kLabelCheck, 128},
        {"bad image up to 1024: nothing comes", 320,
         [](Update& u) { u.rig.station.firmware().setBadCheckStatus(true); }, kDataTransferMessage,
         kLabelCheck, 32},
        {"bad image from 1025 to 1060: the ChargePoint reports it", 1040,
         [](Update& u) { u.rig.station.firmware().setBadCheckStatus(true); }, kProgrammingFailedMessage,
         kLabelChargePoint, 128},
        {"ChargePoint reports 239, up to 1024", 320,
         [](Update& u) { u.rig.station.firmware().setChargePointFails(true); }, kProgrammingFailedMessage,
         kLabelChargePoint, 32},
        {"ChargePoint reports 239, 1040", 1040,
         [](Update& u) { u.rig.station.firmware().setChargePointFails(true); }, kProgrammingFailedMessage,
         kLabelChargePoint, 128},
        {"ChargePoint reports 239, 1061", 1061,
         [](Update& u) { u.rig.station.firmware().setChargePointFails(true); }, kProgrammingFailedMessage,
         kLabelChargePoint, 128},
        {"no ChargeBox start after the check", 320, timing([](Timing& t) { t.startRepeats = 1; }),
         kNoUpdatesMessage, kLabelNoUpdates, 32, test::stationImage(0, 0x120), oneBox},
        {"a ChargeBox silent while programmed", 320, timing([](Timing& t) { t.boxProgramMs = 200000; }),
         kProgrammingFailedMessage, kLabelChargeBox, 32},
        {"ChargePoint installing past its 90 s", 320, timing([](Timing& t) { t.installMs = 120000; }),
         kProgrammingFailedMessage, kLabelChargePoint, 32},
        {"installation from 1025 never reported", 1040, timing([](Timing& t) { t.installMs = 40 * 60000; }),
         kProgrammingFailedMessage, kLabelChargePoint, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case without its own scenario gets the two-box station at its own version.
        Update u(c.sw, c.scenario.value_or(stationWithBoxes(c.sw)));
        // The setUp runs before the flow exists, so faults and timings apply from the first
        // exchange.
        c.setUp(u);
        EXPECT_EQ(u.runImage(c.image, c.sw < 1024 ? 3 : 4), Outcome::Failed);
        EXPECT_EQ(u.flow->failureMessage(), c.message);
        // Exactly one message is shown, and it is the failure text.
        EXPECT_EQ(u.rec.messages, QStringList{c.message});
        EXPECT_TRUE(u.rec.messageFailed);
        // Exactly one page label, naming the page where the flow stopped.
        EXPECT_EQ(u.rec.labels, QStringList{c.label});
        EXPECT_EQ(u.rig.station.received(cmdEraseLocFlash), c.erases);
    }
}

// The limits this tool gives the waits the station sets no end to, and the check's own, to the second.
TEST(FirmwareUpdate, WaitsEndAtTheirLimit) {
    {
        SCOPED_TRACE("the check up to 1024: 90 s after the firmware information");
        Update u(320);
        // At 320 a bad image gives no answer after the firmware information, so the check waits
        // out its whole limit.
        u.rig.station.firmware().setBadCheckStatus(true);
        ASSERT_EQ(u.runImage(test::stationImage(0x500, 0x120), 3), Outcome::Failed);
        // The countdown shows every second from 01:30 down, then gives up.
        const QStringList& shown = u.rec.statuses[int(UpdateStep::Check)];
        // 01:30 down to 00:00 in one-second steps gives 91 texts (90 to 0 inclusive), so at least
        // that many must have been shown.
        ASSERT_GE(shown.size(), 91);
        EXPECT_EQ(shown.front(), QStringLiteral("01:30"));
        EXPECT_EQ(shown.back(), QStringLiteral("00:00"));
    }
    {
        SCOPED_TRACE("a ChargeBox silent for more than 90 s");
        // Silence counts in whole seconds: 90 s and a little is still within, the 91st second is not.
        for (int silenceMs : {kBoxSilenceLimitS * 1000, kBoxSilenceLimitS * 1000 + 1500}) {
            Update u(320);
            auto t = u.rig.station.firmware().timing();
            t.boxProgramMs = silenceMs;
            u.rig.station.firmware().setTiming(t);
            EXPECT_EQ(u.runImage(test::stationImage(0x500, 0x120), 3),
                      silenceMs == kBoxSilenceLimitS * 1000 ? Outcome::Succeeded : Outcome::Failed)
                << silenceMs;
        }
    }
    {
        // The whole block runs at 1061.
        SCOPED_TRACE("installation from 1025 counted up to 30 minutes");
        // Without a ChargeBox part the end comes a repeat interval plus the installation after the check.
        for (int endS : {kInstallCountUpLimitS, kInstallCountUpLimitS + 1}) {
            Update u(1061);
            auto t = u.rig.station.firmware().timing();
            // The end arrives one repeatMs after the check plus installMs, so subtracting repeatMs
            // puts it exactly endS seconds after the check. With endS at the limit the update
            // succeeds; one second more fails.
            t.installMs = endS * 1000 - t.repeatMs;
            u.rig.station.firmware().setTiming(t);
            // The image built with a second argument of 0, as the comment above calls the update
            // without a ChargeBox part.
            const Outcome o = u.runImage(test::stationImage(0x500, 0), 4);
            EXPECT_EQ(o, endS == kInstallCountUpLimitS ? Outcome::Succeeded : Outcome::Failed) << endS;
        }
    }
}

TEST(FirmwareUpdate, FileProblemsEndBeforeAnythingIsSent) {
    QStringList spoilt = test::stationImage(0x500, 0x120);
    spoilt[1][5] = QLatin1Char('X');  // one character after position 12
    // A data line holding the STX control character 0x02.
    const QStringList withStx = test::firmwareImage(QStringLiteral("05000120"), {QStringLiteral("S1\x02")});
    struct Case {
        const char* name;
        std::optional<QStringList> lines;  // none: no file at all
        QString label;
    };
    const Case cases[] = {
        {"no file", std::nullopt, kLabelNoFile},
        {"empty file", QStringList{}, kLabelNoFile},
        {"a character changed", spoilt, kLabelWrongFile},
        {"an STX in the text", withStx, kLabelWrongFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Update u(1061);
        // For the "no file" case the path is never written, so the file does not exist.
        const QString path = c.lines ? u.write(*c.lines) : u.dir.filePath(QStringLiteral("missing.kvr"));
        EXPECT_EQ(u.run(path, 4), Outcome::Failed);
        EXPECT_EQ(u.rec.labels, QStringList{c.label});
        // File problems are found before any exchange with the station.
        EXPECT_EQ(u.rig.station.exchanges(), 0);
    }
}

TEST(FirmwareUpdate, OneLineImagePassesTheCheck) {
    Update u(1061);
    // An image built from the version field alone has a single line, as the assertion below
    // confirms.
    const QStringList image = test::firmwareImage(QStringLiteral("05000000"));
    ASSERT_EQ(image.size(), 1);
    EXPECT_EQ(u.runImage(image, 4), Outcome::Succeeded);
    EXPECT_TRUE(u.imageInFlash(image, 4));
}

// Version fields that are no hex read as 0: neither part is followed.
TEST(FirmwareUpdate, NonHexVersionsShowNotApplicable) {
    Update u(1061);
    // Both version fields in this text contain characters that are not hex digits.
    EXPECT_EQ(u.runImage(test::firmwareImage(QStringLiteral("0x5Gzz12")), 4), Outcome::Succeeded);
    EXPECT_EQ(u.flow->versionChargePoint(), 0u);
    EXPECT_EQ(u.flow->versionChargeBox(), 0u);
    // value(0) is the first text the step showed, "n/a" from the start.
    EXPECT_EQ(u.rec.statuses[int(UpdateStep::ProgramChargeBox)].value(0), QStringLiteral("n/a"));
    EXPECT_EQ(u.rec.statuses[int(UpdateStep::ProgramChargePoint)].value(0), QStringLiteral("n/a"));

    Update v(200);  // a ChargeBox image below 256 has no ChargePoint part
    EXPECT_EQ(v.runImage(controllerImage("CHARGEBOX"), 2), Outcome::Succeeded);
    // The ChargePoint step shows "n/a" once and nothing after it.
    EXPECT_EQ(v.rec.statuses[int(UpdateStep::ProgramChargePoint)], QStringList{"n/a"});
}

TEST(FirmwareUpdate, CancelBeforeTheEraseSendsNothingMore) {
    Update u(320);
    // 30 ms of virtual time into the run.
    u.rig.rt.post(30, [&] { u.flow->cancel(); });  // while the connector table is read
    EXPECT_EQ(u.runImage(test::stationImage(0x500, 0x120), 3), Outcome::Cancelled);
    EXPECT_GT(u.rig.station.received(cmdReadEeprom16), 0);
    // At least one connector-table read was sent but fewer than 21, so the cancel arrived while
    // the reads were still going on.
    EXPECT_LT(u.rig.station.received(cmdReadEeprom16), 21);
    EXPECT_EQ(u.rig.station.received(cmdEraseLocFlash), 0);
    EXPECT_EQ(u.rig.station.received(cmdWriteLocFlashRaw), 0);
    EXPECT_EQ(u.rec.messages, QStringList{kFinishedMessage});
    EXPECT_EQ(u.rec.labels, QStringList{kLabelCancelled});
    // The Prepare step ends disabled after a cancel.
    EXPECT_FALSE(u.rec.enabled_[int(UpdateStep::Prepare)]);

    Update first(320);  // cancelled before it starts: the file is read, the station never asked
    // The third argument cancels the flow before run().
    EXPECT_EQ(first.run(first.write(test::stationImage(0x500, 0x120)), 3, true), Outcome::Cancelled);
    EXPECT_EQ(first.rig.station.exchanges(), 0);
    EXPECT_EQ(first.rec.labels, QStringList{kLabelCancelled});
}

TEST(FirmwareUpdate, CancelDuringTheTransferEndsQuickly) {
    Update u(1061);
    // The cancel below is posted at 2000 ms of virtual time; writesAtCancel > 0 shows the transfer
    // had begun by then.
    const QStringList image = test::stationImage(0x500, 0x120, 2000);
    int writesAtCancel = -1;
    qint64 cancelledAt = -1;
    u.rig.rt.post(2000, [&] {
        writesAtCancel = u.rig.station.received(cmdWriteLocFlashRaw);
        cancelledAt = u.rig.rt.nowMs();
        u.flow->cancel();
    });
    EXPECT_EQ(u.runImage(image, 4), Outcome::Cancelled);
    ASSERT_GT(writesAtCancel, 0);
    // The write under way is answered; no other follows.
    EXPECT_EQ(u.rig.station.received(cmdWriteLocFlashRaw), writesAtCancel);
    // Less than 100 ms of virtual time passes between the cancel and the end of the flow.
    EXPECT_LT(u.rig.rt.nowMs() - cancelledAt, 100);
    // The firmware information is never written, so the station is not told to check a partial
    // image.
    EXPECT_EQ(u.rig.station.received(cmdWriteFirmwareInfo), 0);
    // The remaining phases return at once, and the update ends as every update does.
    EXPECT_EQ(u.rec.messages, QStringList{kFinishedMessage});
    EXPECT_EQ(u.rec.labels, QStringList{kLabelCancelled});
}

TEST(FirmwareUpdate, CancelAfterTheInstallIsRequestedSaysItContinues) {
    Update u(320);
    // Once the first box is being programmed.
    const QStringList image = test::stationImage(0x500, 0x120);
    bool cancelled = false;
    // Polls every 100 ms of virtual time until the first ChargeBox row appears, then cancels once
    // and stops polling.
    std::function<void()> watch = [&] {
        if (!u.rec.rows.isEmpty() && !cancelled) {
            cancelled = true;
            u.flow->cancel();
            return;
        }
        u.rig.rt.post(100, watch);
    };
    u.rig.rt.post(100, watch);
    // By then the install has been requested, so a cancel can no longer stop it and the flow
    // reports that the station carries on.
    EXPECT_EQ(u.runImage(image, 3), Outcome::ContinuesOnStation);
    EXPECT_EQ(u.rec.messages, QStringList{kContinuesMessage});
    EXPECT_EQ(u.rec.labels, QStringList{kLabelContinues});
    // Only the first box's row had appeared when the flow ended.
    EXPECT_EQ(u.rec.rows, QList<int>{1});
    // The station goes on without the tool.
    u.rig.rt.advance(200000);
    EXPECT_TRUE(u.rig.station.firmware().chargePointInstalled());
}

TEST(FirmwareUpdate, KillDuringTheChargePointPhaseEndsAtOnce) {
    Update u(320);
    // Kills the flow as soon as the ChargePoint step is enabled.
    std::function<void()> watch = [&] {
        if (u.rec.enabled_[int(UpdateStep::ProgramChargePoint)]) {
            u.flow->kill();
            return;
        }
        u.rig.rt.post(100, watch);
    };
    u.rig.rt.post(100, watch);
    EXPECT_EQ(u.runImage(test::stationImage(0x500, 0x120), 3), Outcome::Killed);
    // Unlike a cancel, a kill shows no label and no message.
    EXPECT_TRUE(u.rec.labels.isEmpty());
    EXPECT_TRUE(u.rec.messages.isEmpty());
    EXPECT_NE(u.rec.status[int(UpdateStep::ProgramChargePoint)], QStringLiteral("OK"));
}

TEST(FirmwareUpdate, AWaitShowsTheTimeLeftOfItsLimit) {
    using Timing = sim::FirmwareChoreography::Timing;
    {
        SCOPED_TRACE("a silent ChargeBox: 90 s");
        Update u(320);
        Timing t = u.rig.station.firmware().timing();
        // 200 s of box programming, well past the 90 s silence limit.
        t.boxProgramMs = 200000;
        u.rig.station.firmware().setTiming(t);
        EXPECT_EQ(u.runImage(test::stationImage(0x500, 0x120), 3), Outcome::Failed);
        const QList<int>& left = u.rec.left[int(UpdateStep::ProgramChargeBox)];
        ASSERT_FALSE(left.isEmpty());
        EXPECT_EQ(left.back(), 0);
        // The seconds left never exceed the limit and count down to 0 when the wait gives up.
        EXPECT_LE(*std::max_element(left.begin(), left.end()), kBoxSilenceLimitS);
    }
    {
        SCOPED_TRACE("an installation counted up from 1025: 30 min");
        Update u(1040);
        Timing t = u.rig.station.firmware().timing();
        // 40 minutes of installation, beyond the 30-minute count.
        t.installMs = 40 * 60000;
        u.rig.station.firmware().setTiming(t);
        EXPECT_EQ(u.runImage(test::stationImage(0x500, 0x120), 4), Outcome::Failed);
        const QList<int>& left = u.rec.left[int(UpdateStep::ProgramChargePoint)];
        ASSERT_FALSE(left.isEmpty());
        // The first report is one second in, so it shows the limit minus one.
        EXPECT_EQ(left.front(), kInstallCountUpLimitS - 1);
        EXPECT_EQ(left.back(), 0);
    }
}

TEST(FirmwareUpdate, UnpluggingTheAdaptorEndsEveryPhaseWithinASecondAndAHalf) {
    // The adaptor is unplugged in each phase in turn.
    for (UpdateStep step : {UpdateStep::Prepare, UpdateStep::SendFile, UpdateStep::Check,
                            UpdateStep::ProgramChargeBox, UpdateStep::ProgramChargePoint}) {
        SCOPED_TRACE(int(step));
        Update u(320);
        qint64 unpluggedAt = -1;
        // Unplugs the adaptor as soon as the phase's step is enabled, and records the virtual time
        // it happened.
        std::function<void()> watch = [&] {
            if (u.rec.enabled_[int(step)]) {
                unpluggedAt = u.rig.rt.nowMs();
                u.rig.adaptor.unplug();
                return;
            }
            u.rig.rt.post(100, watch);
        };
        u.rig.rt.post(100, watch);
        EXPECT_EQ(u.runImage(test::stationImage(0x500, 0x120), 3), Outcome::Failed);
        ASSERT_GE(unpluggedAt, 0);
        // Whatever the phase, the flow notices within 1500 ms of virtual time.
        EXPECT_LE(u.rig.rt.nowMs() - unpluggedAt, 1500);
        EXPECT_EQ(u.flow->failureMessage(), kCommunicationMessage);
        EXPECT_EQ(u.rec.labels, QStringList{kLabelCommunication});
    }
}

// Above 1060 the check's status is judged: 0x07 and 0x50 both mean a good image (a scenario sets which).
TEST(FirmwareUpdate, AboveFirmware1060BothGoodCheckStatusesInstall) {
    // 80 in the JSON is 0x50. The scenario without the key uses its default status.
    for (const char* json : {R"({"swVersion": 1061})", R"({"swVersion": 1061, "firmwareCheckStatus": 80})"}) {
        SCOPED_TRACE(json);
        QString error;
        const sim::Scenario s = sim::Scenario::fromJson(json, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        Update u(1061, s);
        EXPECT_EQ(u.runImage(test::stationImage(0x500, 0x120), 4), Outcome::Succeeded)
            << u.rec.messages.join('|').toStdString();
        EXPECT_EQ(u.rec.labels, QStringList{kLabelSucceeded});
    }
}

// The rows take the connector list where the firmware keeps it: at 1024 in 48-byte entries for module 3
// below firmware 1024, at 3328 in 256-byte entries from 1024 on.
TEST(FirmwareUpdate, ChargeBoxRowsNameTheirSerial) {
    // One version below 1024 on module 3, and 1024 on module 4, so both table layouts are read.
    for (const auto& [sw, module] : {std::pair{320u, 3}, std::pair{1024u, 4}}) {
        SCOPED_TRACE(sw);
        Update u(sw);
        ASSERT_EQ(u.runImage(test::stationImage(0x500, 0x120), module), Outcome::Succeeded);
        EXPECT_EQ(u.rec.captions,
                  (QStringList{"Programming ChargeBox : 20230042", "Programming ChargeBox : 20230043"}));
        // The serial text "20230042" is read as hex, giving 0x20230042. conList() is indexed by
        // box address, so address 2, which has no box, has serial 0.
        EXPECT_EQ(u.flow->conList()[1].serial, 0x20230042u);
        EXPECT_EQ(u.flow->conList()[1].version, 282u);
        EXPECT_EQ(u.flow->conList()[2].serial, 0u);
    }
}

TEST(FirmwareUpdate, ConnectorTableFieldPresence) {
    struct Case {
        const char* field;
        quint32 value;
    };
    // All-F fields in either case, all-zero fields and the short "FFFF" read as 0; other hex
    // values read as they are, including 0xFFFFFFFE. A field with a non-hex digit reads as 0.
    const Case cases[] = {
        {"FFFFFFFF", 0},          {"ffffffff", 0},  {"00000000", 0},          {"FFFF", 0},
        {"09999999", 0x09999999}, {"1A01", 0x1A01}, {"4200AB20", 0x4200AB20}, {"FFFFFFFE", 0xFFFFFFFE},
        {"0000000G", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(FirmwareUpdate::presentField(QLatin1String(c.field)), c.value);
    }
}

TEST(FirmwareUpdate, ChargeBoxStepsDivisor) {
    // The section runs from the CHARGEBOX line to ";end", which gives 3 lines.
    const QStringList section{"S0 header", "; start", "S1234567890123  CHARGEBOX v1", "S1A", "S1B",
                              ";end",      "S9"};
    const QStringList noSection{"S0 header", "S1A", "S1B"};
    const QStringList unended{"S1234567890123  CHARGEBOX v1", "S1A"};
    struct Case {
        const char* name;
        QStringList lines;
        int module;
        FirmwareUpdate::BoxSteps expected;
    };
    // The expected steps are the line count plus 4 when a section is found, and the line count
    // plus 3 when every line counts.
    const Case cases[] = {
        {"station image with its section", section, 3, {3 + 4, 3}},
        {"station image without a section: every line", noSection, 3, {3 + 3, 3}},
        {"section at the first line, not ended", unended, 3, {2 + 4, 2}},
        {"ChargeBox image", noSection, 2, {3 + 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A static function, so no station or flow is needed.
        const auto got = FirmwareUpdate::boxSteps(c.lines, c.module);
        EXPECT_EQ(got.steps, c.expected.steps);
        EXPECT_EQ(got.lines, c.expected.lines);
    }
    // The virtual station sends a box as many data blocks as the flow counts lines.
    for (const Case& c : cases)
        EXPECT_EQ(sim::FirmwareChoreography::blocksFor(firmwareText(c.lines), c.module), c.expected.lines);
}

}  // namespace
}  // namespace sd
