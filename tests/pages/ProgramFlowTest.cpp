// The Program button flow every page runs: validate, write, verify, restart; one status text, at most one
// box of its own, and the buttons back at the end.
#include "link/Communicatie.h"
#include "station/Operations.h"
#include "support/AppRig.h"

#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

namespace sd {
namespace {

using test::AppRig;

// The EEPROM block and byte count that each case writes and then reads back.
constexpr qint64 kBlock = 0x1000;
constexpr qint64 kLength = 40;
const QString kProgramError = QStringLiteral("Could not program.");
const QString kVerifyError = QStringLiteral("Different.");

// Each case sets a station fault (or none) and whether the input validates. It then expects the
// last status text, the prompt boxes shown, and whether the flow completed with a restart.
TEST(ProgramFlow, OutcomesTextsAndRestart) {
    const QString linkText = kStationFailedText;
    struct Case {
        const char* name;
        std::function<void(sim::VirtualStation&)> fault;
        bool valid;
        QString info;
        QStringList boxes;
        bool restarted;
    } cases[] = {
        {"programmed", {}, true, QStringLiteral("Programming complete!"), {}, true},
        {"invalid input", {}, false, QStringLiteral("Programming failed!"), {}, false},
        {"no station",
         [](auto& s) { s.setSilentUnit(0x80, true); },
         true,
         QStringLiteral("Programming failed!"),
         {linkText},
         false},
        {"write lost",
         [](auto& s) {
             s.addFault({sim::Fault::Kind::Drop, 0xF9, -1, 0, -1, 0});
         },
         true,
         QStringLiteral("Programming failed!"),
         {linkText, kProgramError},
         false},
        {"not stored",
         [](auto& s) {
             s.addFault({sim::Fault::Kind::AckNotStored, 0xF9, -1, 0, 1, 0});
         },
         true,
         QStringLiteral("Programming failed!"),
         {kVerifyError},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh AppRig for each case, so no fault, prompt or counter carries over.
        AppRig rig;
        if (c.fault)
            c.fault(rig.station);
        RecordingObserver observer;
        StationContext& ctx = rig.main.context();
        // 40 bytes as upper-case hex make 80 characters, the form that ReadEEPROM's result is
        // compared against.
        const QString data = QString::fromLatin1(QByteArray(kLength, '\x5A').toHex().toUpper());
        ProgramPlan plan;
        plan.progress = [&](bool read, bool, unsigned sw) {
            ctx.com.ProgressEEPROMLength(sw, kBlock, kLength, read);
        };
        // Returning c.valid lets the "invalid input" case stop at validation, with no box, no
        // write and no restart.
        plan.fromUI = [&](unsigned) { return c.valid; };
        // The data is put in list[0] here; program writes it and verify compares the read-back
        // with it.
        plan.toStation = [&](QStringList& list, unsigned) { list = {data}; };
        plan.program = [&](QStringList& list, unsigned sw) {
            return ctx.com.WriteEEPROM(kChargePointAddress, sw, kBlock, kLength, list[0]);
        };
        plan.verify = [&](QStringList& list, unsigned sw) {
            return ctx.com.ReadEEPROM(kChargePointAddress, sw, kBlock, kLength) == list[0];
        };
        plan.programError = kProgramError;
        plan.verifyError = kVerifyError;

        // Only a Complete outcome counts as restarted.
        EXPECT_EQ(runProgram(ctx, plan, observer) == Outcome::Complete, c.restarted);
        EXPECT_EQ(observer.lastStatus(), c.info);
        EXPECT_EQ(rig.prompter.texts(), c.boxes);
        // The restart shows in the station's receive counts for these two commands.
        EXPECT_EQ(rig.station.received(0xFB) == 1 && rig.station.received(0x35) == 2, c.restarted);
        // Whatever the outcome, the window is no longer busy and the progress bar is released.
        EXPECT_FALSE(rig.main.busy());
        EXPECT_EQ(ctx.com.comProgressBar(), nullptr);
        if (c.restarted) {
            // The progress bar reaches its maximum only when the flow completes.
            EXPECT_EQ(observer.position(), observer.maximum());
        }
    }
}

}  // namespace
}  // namespace sd
