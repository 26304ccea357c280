// The update dialog with real widgets on the virtual station, in virtual time: its rows appear as the boxes
// report, its buttons, and the Station page's "Upload Firmware" from the file dialog to the page label.
#include "app/UpdateDialog.h"
#include "link/Conversie.h"
#include "link/StationCommands.h"
#include "pages/Station.h"
#include "platform/AnsiText.h"
#include "platform/ToolSettings.h"
#include "support/AppRig.h"
#include "support/FirmwareImages.h"
#include "support/StationRig.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <vector>

namespace sd {
namespace {

// Two boxes, at addresses 1 and 3, are parsed from JSON, then the station's software version is
// set to the value the caller gives, which the tests vary.
sim::Scenario stationWithBoxes(unsigned swVersion) {
    QString error;
    sim::Scenario s = sim::Scenario::fromJson(
        R"({"boxes": [{"address": 1, "serial": "20230042", "version": 282},
                      {"address": 3, "serial": "20230043", "version": 282}]})",
        &error);
    s.swVersion = swVersion;
    return s;
}

// Each call on the same directory overwrites the same image.kvr. A failed save is recorded as a
// non-fatal test failure, and the path is still returned.
QString writeImage(const QTemporaryDir& dir, const QStringList& lines) {
    const QString path = dir.filePath(QStringLiteral("image.kvr"));
    QString error;
    EXPECT_TRUE(saveLines(path, lines, &error));
    return path;
}

// Presses a button of the dialog once it shows, checking every virtual second.
void pressWhenShown(Runtime& rt, std::function<QPushButton*()> find) {
    // While the button is missing or hidden, the task posts itself again one virtual second later.
    // It captures the runtime by reference, so the runtime must outlive every posted task; the
    // finder is copied into each one.
    rt.post(1000, [&rt, find] {
        QPushButton* b = find();
        if (b && b->isVisible())
            b->click();
        else
            pressWhenShown(rt, find);
    });
}

// What the dialog showed each time a ChargeBox row appeared.
struct Snapshot {
    QList<int> rows;  // visible rows, top to bottom
    // Whether the ChargeBox programming label was visible when the row appeared.
    bool chargeBoxLine;
    // The dialog's height at that moment, so a later snapshot can show the window grew.
    int height;
};

// The base boxRow runs first, so each snapshot already includes the row that call added.
class WatchedDialog : public TForm_UpdCS {
  public:
    using TForm_UpdCS::TForm_UpdCS;
    void boxRow(int index, const QString& caption, const QString& status) override {
        TForm_UpdCS::boxRow(index, caption, status);
        Snapshot s{{}, findChild<QLabel*>(QStringLiteral("Label_ProgramCB"))->isVisible(), height()};
        QList<QPair<int, int>> byTop;
        // Labels upd_Labels_0 through upd_Labels_20 are probed; missing or hidden ones are
        // skipped, and each visible one is keyed by its y position in the dialog's coordinates.
        for (int b = 0; b <= 20; ++b) {
            auto* label = findChild<QLabel*>(QStringLiteral("upd_Labels_%1").arg(b));
            if (label && label->isVisible())
                byTop << qMakePair(label->mapTo(this, QPoint()).y(), b);
        }
        // Sorting by y, then by index, gives the top-to-bottom order: label 3 at y 80 and label 1
        // at y 40 give {1, 3}.
        std::sort(byTop.begin(), byTop.end());
        for (const auto& p : byTop)
            s.rows << p.second;
        snapshots.push_back(s);
    }
    // One entry per boxRow call, in call order.
    std::vector<Snapshot> snapshots;
};

TEST(UpdateDialog, RowsAppearAsTheBoxesReport) {
    test::StationRig rig(stationWithBoxes(320));
    QTemporaryDir dir;
    // The page's bar as the page leaves it: 8 steps, two taken before the dialog.
    QProgressBar pageBar;
    pageBar.setRange(0, 8);
    pageBar.setValue(2);
    QLabel pageLabel;
    pageLabel.hide();
    // The dialog gets the page's bar and label so it can go on advancing the one and set the other
    // when it ends.
    WatchedDialog dialog(rig.com, writeImage(dir, test::stationImage(0x500, 0x120)), 320, 3, &pageBar,
                         &pageLabel);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("Label_ReadFile"))->text(),
              QStringLiteral("Reading file : "));
    // The press is queued before UpdateStation is called, so it can run while that call is in
    // progress and close the dialog once Close shows.
    pressWhenShown(rig.rt, [&] { return dialog.findChild<QPushButton*>(QStringLiteral("Button_Close")); });
    EXPECT_EQ(dialog.UpdateStation(), FirmwareUpdate::Outcome::Succeeded);

    // One snapshot per box of the scenario, since each box reported a row.
    ASSERT_EQ(dialog.snapshots.size(), 2u);
    // The first row takes the ChargeBox line's place; the second comes below it and makes the window taller.
    EXPECT_EQ(dialog.snapshots[0].rows, QList<int>{1});
    EXPECT_FALSE(dialog.snapshots[0].chargeBoxLine);
    EXPECT_EQ(dialog.snapshots[1].rows, (QList<int>{1, 3}));
    EXPECT_GT(dialog.snapshots[1].height, dialog.snapshots[0].height);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("upd_Labels_3"))->text(),
              QStringLiteral("Programming ChargeBox : 20230043"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("upd_LabelStatus_3"))->text(),
              QStringLiteral("100 %"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("Label_ProgramCPStatus"))->text(),
              QStringLiteral("OK"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("Label_CheckStatus"))->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.messageText(), kFinishedMessage);
    // Closing hides the dialog, and the outcome lands on the page label, which was hidden before
    // and is shown now.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(pageLabel.text(), kLabelSucceeded);
    EXPECT_FALSE(pageLabel.isHidden());
    // One step per phase, six phases.
    EXPECT_EQ(pageBar.maximum(), 8);
    // The two steps taken before the dialog plus six phases: 2 + 6 = 8, so the bar ends full.
    EXPECT_EQ(pageBar.value(), 8);
}

TEST(UpdateDialog, CloseAfterADataTransferFailureZeroesThePageBar) {
    test::StationRig rig(stationWithBoxes(1061));
    // A Drop fault on the raw flash write command, which the test expects to end in a data
    // transfer failure.
    rig.station.addFault({sim::Fault::Kind::Drop, cmdWriteLocFlashRaw, -1, 5, -1});
    QTemporaryDir dir;
    QProgressBar pageBar;
    QLabel pageLabel;
    TForm_UpdCS dialog(rig.com, writeImage(dir, test::stationImage(0x500, 0x120, 20)), 1061, 4, &pageBar,
                       &pageLabel);
    int barBeforeClose = -1;
    // Besides finding Close, the finder records the page bar's value once Close is visible and
    // before it is pressed, so the test can tell the bar was above zero until the close set it to
    // zero.
    pressWhenShown(rig.rt, [&]() -> QPushButton* {
        auto* close = dialog.findChild<QPushButton*>(QStringLiteral("Button_Close"));
        if (close && close->isVisible())
            barBeforeClose = pageBar.value();
        return close;
    });
    EXPECT_EQ(dialog.UpdateStation(), FirmwareUpdate::Outcome::Failed);
    EXPECT_EQ(dialog.messageText(), kDataTransferMessage);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("Label_Message"))->text(),
              QStringLiteral("Data transfer failed.\nUpdate shall not proceed."));
    EXPECT_EQ(pageLabel.text(), kLabelTransfer);
    EXPECT_GT(barBeforeClose, 0);
    EXPECT_EQ(pageBar.value(), 0);
}

// The given text, then a paragraph that says which check the image failed.
TEST(UpdateDialog, AWrongImageSaysWhichCheckFailed) {
    test::StationRig rig(stationWithBoxes(1061));
    QTemporaryDir dir;
    QStringList spoilt = test::stationImage(0x500, 0x120);
    // One character of the image's second line, column 3, is replaced, which makes one of the
    // image's checks fail.
    spoilt[1][3] = QLatin1Char('#');
    TForm_UpdCS dialog(rig.com, writeImage(dir, spoilt), 1061, 4, nullptr, nullptr);
    pressWhenShown(rig.rt, [&] { return dialog.findChild<QPushButton*>(QStringLiteral("Button_Close")); });
    EXPECT_EQ(dialog.UpdateStation(), FirmwareUpdate::Outcome::Failed);
    // The message must start with the wrong-file text followed by a blank line, written as two
    // CRLFs.
    const QString head = kWrongFileMessage + QStringLiteral("\r\n\r\n");
    EXPECT_TRUE(dialog.messageText().startsWith(head)) << dialog.messageText().toStdString();
    // More than ten further characters are required, so a non-empty explanation follows the blank
    // line.
    EXPECT_GT(dialog.messageText().size(), head.size() + 10);
    // No erase went out, so the image is checked before the station's flash is touched.
    EXPECT_EQ(rig.station.received(cmdEraseLocFlash), 0);
}

TEST(UpdateDialog, AWaitWithALimitShowsTheTimeLeft) {
    test::StationRig rig(stationWithBoxes(1061));
    QTemporaryDir dir;
    TForm_UpdCS dialog(rig.com, writeImage(dir, test::stationImage(0x500, 0x120)), 1061, 4, nullptr, nullptr);
    auto* bar = dialog.findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
    ASSERT_NE(bar, nullptr);
    // Progress is fed directly, without an update running; a limit of 75 seconds reads as minutes
    // and seconds, 75 = 60 + 15, giving 01:15.
    dialog.progress(UpdateStep::ProgramChargeBox, 15, 90, 75);
    EXPECT_TRUE(bar->isTextVisible());
    EXPECT_EQ(bar->text(), QStringLiteral("01:15 left"));
    // Without a limit the bar shows no text at all.
    dialog.progress(UpdateStep::SendFile, 3, 10, std::nullopt);
    EXPECT_FALSE(bar->isTextVisible());
}

TEST(UpdateDialog, CancelButtonDuringTheTransfer) {
    test::StationRig rig(stationWithBoxes(1061));
    QTemporaryDir dir;
    QLabel pageLabel;
    TForm_UpdCS dialog(rig.com, writeImage(dir, test::stationImage(0x500, 0x120, 2000)), 1061, 4, nullptr,
                       &pageLabel);
    // Cancel is clicked two virtual seconds in, while the transfer is still going.
    rig.rt.post(2000, [&] { dialog.findChild<QPushButton*>(QStringLiteral("Button_Cancel"))->click(); });
    pressWhenShown(rig.rt, [&] { return dialog.findChild<QPushButton*>(QStringLiteral("Button_Close")); });
    EXPECT_EQ(dialog.UpdateStation(), FirmwareUpdate::Outcome::Cancelled);
    // The firmware info was never written, so cancelling stops the update before that step.
    EXPECT_EQ(rig.station.received(cmdWriteFirmwareInfo), 0);
    // A cancelled update still ends with the finished message, and the page label says cancelled.
    EXPECT_EQ(dialog.messageText(), kFinishedMessage);
    EXPECT_EQ(pageLabel.text(), kLabelCancelled);
}

TEST(UpdateDialog, UploadFirmwareFromTheStationPage) {
    struct Case {
        unsigned sw;
        QStringList image;
        QString filter;
        QString label;
    };
    // From version 256 on, the file dialog offers this one pattern; the 255 case expects three
    // patterns, one per controller.
    const QString single = QStringLiteral("Kelvra Firmware (*.kvr)|*.kvr");
    QStringList spoilt = test::stationImage(0x500, 0x120);
    spoilt[1][3] = QLatin1Char('#');
    // Three cases expect success; the spoilt image at 1061 expects the wrong-file label.
    const Case cases[] = {
        {255, test::firmwareImage(QStringLiteral("00F0CHARGEPOINT"), {"S1AA"}),
         "Kelvra G2 ChargePoint (*.kvr)|chargepoint_v????.kvr|Kelvra G2 ChargeBox "
         "(*.kvr)|chargebox_v????.kvr|"
         "Kelvra G3 ChargeBox (*.kvr)|chargeboxG3_v????.kvr",
         kLabelSucceeded},
        {256, test::stationImage(0x500, 0x120), single, kLabelSucceeded},
        {1061, test::stationImage(0x500, 0x120), single, kLabelSucceeded},
        {1061, spoilt, single, kLabelWrongFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sw);
        sim::Scenario s = *sim::Scenario::builtIn(QStringLiteral("default"));
        s.swVersion = c.sw;
        test::AppRig rig(s);
        const QString path = writeImage(rig.dir, c.image);
        rig.files.answers.push_back(path);
        // The one Yes answers the erase question; the wrong-file case is never asked, as the count
        // checked below shows.
        rig.prompter.answers = {true};  // the erase, asked for an image the update takes
        auto* button = rig.find<QPushButton>(QStringLiteral("Stn_Firmware_Button"));
        auto* label = rig.find<QLabel>(QStringLiteral("Stn_Fw_label"));
        ASSERT_TRUE(button && label);
        // The page creates its dialog only during the upload, so the finder returns null until one
        // exists.
        pressWhenShown(rig.rt, [&]() -> QPushButton* {
            TForm_UpdCS* dialog = rig.main.FormStation()->firmwareDialog();
            return dialog ? dialog->findChild<QPushButton*>(QStringLiteral("Button_Close")) : nullptr;
        });
        // The click runs the whole upload, including the dialog and its close, before it returns.
        button->click();
        ASSERT_EQ(rig.files.requests.size(), 1u);
        EXPECT_EQ(rig.files.requests[0].title, QStringLiteral("Open firmware file"));
        EXPECT_EQ(rig.files.requests[0].filter, c.filter);
        EXPECT_EQ(rig.files.requests[0].defaultExtension, QStringLiteral("kvr"));
        EXPECT_EQ(label->text(), c.label);
        EXPECT_FALSE(label->isHidden());
        auto* bar = rig.find<QProgressBar>(QStringLiteral("Stn_Fw_ProgressBar"));
        EXPECT_EQ(bar->maximum(), 8);
        // Two steps before the dialog, then one for each phase passed; the wrong file fails the first.
        EXPECT_EQ(bar->value(), c.label == kLabelSucceeded ? 8 : 2);
        // After a good update the page shows the version the station now runs.
        const QString version = rig.find<QLabel>(QStringLiteral("Stn_VersionValue_Label"))->text();
        // A good update changes the station's version, and the page reads it back; its label
        // starts with the new version in hex.
        if (c.label == kLabelSucceeded) {
            ASSERT_NE(rig.station.swVersion(), c.sw);
            EXPECT_TRUE(version.startsWith(FormatHex(3, 8, rig.station.swVersion())))
                << version.toStdString();
        } else {
            EXPECT_EQ(version, QString());  // nothing read, nothing asked again
        }
        // The page drops its dialog once the upload is over.
        EXPECT_EQ(rig.main.FormStation()->firmwareDialog(), nullptr);
        EXPECT_TRUE(button->isEnabled());  // the page is no longer busy
        // The settings remember the chosen file's folder; both paths are compared in canonical
        // form, so links in the temporary directory's path do not cause a mismatch.
        EXPECT_EQ(
            QFileInfo(rig.settings.get_path(QLatin1String(ToolSettings::kUpdateDir))).canonicalFilePath(),
            QFileInfo(rig.dir.path()).canonicalFilePath());
        // One question, the erase, on good images; a wrong file fails its check before the
        // question would be asked.
        EXPECT_EQ(rig.prompter.questions.size(), c.label == kLabelWrongFile ? 0 : 1);
        if (c.label == kLabelWrongFile) {
            EXPECT_EQ(rig.station.received(cmdEraseLocFlash), 0);
        }
    }
}

// The erase is asked before anything but the version query goes out, with No as the default; a No ends the
// upload there.
TEST(UpdateDialog, UploadNotConfirmedSendsNothing) {
    test::AppRig rig;
    const QString path = writeImage(rig.dir, test::stationImage(0x500, 0x120));
    rig.files.answers.push_back(path);
    rig.prompter.answers = {false};
    // Counters are reset so only traffic caused by the upload is counted.
    rig.station.resetCounters();
    rig.find<QPushButton>(QStringLiteral("Stn_Firmware_Button"))->click();
    ASSERT_EQ(rig.prompter.questions.size(), 1);
    EXPECT_TRUE(rig.prompter.questions[0].startsWith(QStringLiteral("The firmware image ") + path))
        << rig.prompter.questions[0].toStdString();
    EXPECT_TRUE(rig.prompter.questions[0].contains(QStringLiteral("erased first")));
    EXPECT_EQ(rig.prompter.defaults, std::vector{Prompter::Default::No});
    // Exactly one payload, the version query, goes out before the No ends the upload.
    EXPECT_EQ(rig.station.receivedPayloads().size(), 1)
        << rig.station.receivedPayloads().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(rig.station.received(cmdEraseLocFlash), 0);
    EXPECT_EQ(rig.main.FormStation()->firmwareDialog(), nullptr);
    EXPECT_TRUE(rig.find<QLabel>(QStringLiteral("Stn_Fw_label"))->isHidden());
    EXPECT_TRUE(rig.find<QPushButton>(QStringLiteral("Stn_Firmware_Button"))->isEnabled());
}

// Below 256 an image must name its controller; one that names neither ends the upload without a word.
TEST(UpdateDialog, UploadBelow256WithAnUnnamedImageEndsSilently) {
    // Version 200 is below 256, and this image names neither controller.
    sim::Scenario s = *sim::Scenario::builtIn(QStringLiteral("default"));
    s.swVersion = 200;
    test::AppRig rig(s);
    rig.files.answers.push_back(writeImage(rig.dir, test::stationImage(0x500, 0x120)));
    rig.find<QPushButton>(QStringLiteral("Stn_Firmware_Button"))->click();
    EXPECT_TRUE(rig.find<QLabel>(QStringLiteral("Stn_Fw_label"))->isHidden());
    // No EEPROM read went out and no message was shown, so the upload stopped after the image was
    // judged.
    EXPECT_EQ(rig.station.received(cmdReadEeprom16), 0);
    EXPECT_TRUE(rig.prompter.shown.empty());
}

}  // namespace
}  // namespace sd
