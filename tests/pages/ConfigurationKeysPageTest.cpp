// The Configuration Keys page with real widgets on the virtual station: what Read ChargeStation puts into it,
// the editing and validation rules with their colours and message, the paired editors, the Program button's
// status, Default from a literal default.dat, the Save section and SetVersion's markers at their bounds. The
// flows themselves are tested on the model (tests/station/ConfigurationKeysModelTest.cpp).
#include "link/Communicatie.h"
#include "pages/ConfigurationKeys.h"
#include "pages/Connectors.h"
#include "station/ConfigurationFile.h"
#include "support/AppRig.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace sd {
namespace {

using test::AppRig;

// The LM adaptor writes the ChargePoint's EEPROM with 32-bit commands from firmware 256 on.
constexpr int kWriteEeprom32 = 0xF9;

// The opening of the validation message; tests check it with startsWith because the refused keys
// follow it.
const QString kInvalidText = QStringLiteral(
    "Not all submitted values in the configuration keys are valid.\r\n\r\nCheck the values and retry.");

// A sw of 0 keeps the built-in scenario's own firmware version; any other value overrides it.
sim::Scenario scenario(const char* name, unsigned sw = 0) {
    sim::Scenario s = *sim::Scenario::builtIn(QString::fromLatin1(name));
    if (sw)
        s.swVersion = sw;
    return s;
}

// A whole application on the virtual station with lookups for this page's widgets by object name.
struct KeysRig : AppRig {
    explicit KeysRig(sim::Scenario s = scenario("default")) : AppRig(std::move(s)) {}
    TFormConfigurationKeys& page() { return *main.findChild<TFormConfigurationKeys*>(); }
    ConfigurationKeysModel& model() { return page().model(); }
    QLineEdit* edit(const char* name) { return find<QLineEdit>(QLatin1String(name)); }
    QComboBox* combo(const char* name) { return find<QComboBox>(QLatin1String(name)); }
    QTimeEdit* time(const char* name) { return find<QTimeEdit>(QLatin1String(name)); }
    QString info() { return find<QLabel>(QStringLiteral("Set_Info_Label"))->text(); }
    // Counters and shown texts are cleared after the read so each test checks only what happens
    // after it.
    bool readStation() {
        const bool read = main.ReadChargeStation();
        station.resetCounters();
        prompter.shown.clear();
        return read;
    }
    // Types into an editor and leaves it, as a user does.
    void enter(const char* name, const QString& text) {
        QLineEdit* e = edit(name);
        e->setText(text);
        e->setFocus();
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(e, &out);
    }
    // Reads the ChargePoint's EEPROM straight from the virtual station as upper-case hex, to check
    // what Program wrote.
    QString eeprom(qint64 address, int length) {
        return QString::fromLatin1(station.eeprom(kChargePointAddress, address, length).toHex().toUpper());
    }
};

// Each scenario is read once; the page must move from its defaults to the station's values, hidden
// panels included, and none of them may count as changed.
TEST(ConfigurationKeysPage, ReadChargeStationFillsThePageWithTheStationsKeys) {
    const struct Case {
        const char* scenario;
        QString serialRow;  // the caption of the Serial as connectorId row
    } cases[] = {
        {"default", QStringLiteral("Serial as connectorId:")},
        {"fw-256-1023", QStringLiteral("Serial as connectorId:")},
        // 1024-1039 keep the older kvrFunction flag in the flag word.
        {"fw-1024", QStringLiteral("kvr Function:")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        KeysRig rig(scenario(c.scenario));
        ASSERT_FALSE(rig.model().settingsRead());
        // Before any read the page shows its defaults: 50 for light intensity.
        ASSERT_EQ(rig.edit("Set_LightIntenity_Edit")->text(), QStringLiteral("50"));
        ASSERT_TRUE(rig.readStation());
        EXPECT_TRUE(rig.model().settingsRead());
        EXPECT_EQ(rig.edit("Set_LightIntenity_Edit")->text(), QStringLiteral("80"));
        EXPECT_EQ(rig.combo("Set_LedIdleState_ComboBox")->currentText(), QStringLiteral("On"));
        EXPECT_EQ(rig.time("Set_LedIdleTimeOn_DTPicker")->time(), QTime(6, 30));
        EXPECT_EQ(rig.time("Set_LedIdleTimeOff_DTPicker")->time(), QTime(22, 15));
        // Disabled because the LED idle state is On; choosing index 2 (Time), as the tests below
        // do, enables the pickers.
        EXPECT_FALSE(rig.time("Set_LedIdleTimeOn_DTPicker")->isEnabled());
        EXPECT_EQ(rig.edit("Set_PhaseCurMin_Edit")->text(), QStringLiteral("8.0"));
        EXPECT_EQ(rig.edit("Set_PhaseCurMax_Edit")->text(), QStringLiteral("32.0"));
        EXPECT_EQ(rig.combo("set_smart_charge_pause_ComboBox")->currentText(), QStringLiteral("No"));
        EXPECT_EQ(rig.combo("Set_UseBackend_Lite_ComboBox")->currentText(), QStringLiteral("Yes"));
        EXPECT_EQ(rig.edit("Set_AutoStartTagId_Lite_Edit")->text(), QStringLiteral("04A1B2C3"));
        EXPECT_FALSE(rig.edit("Set_AutoStartTagId_Lite_Edit")->isEnabled());  // Auto Start is No
        EXPECT_EQ(rig.combo("Set_kvrSerialAsConnId_Lite_ComboBox")->currentText(), QStringLiteral("No"));
        // The hidden panels hold their keys too.
        EXPECT_EQ(rig.edit("Set_HBInterval_Edit")->text(), QStringLiteral("300"));
        EXPECT_EQ(rig.edit("Set_AmountConnectors_Edit")->text(), QStringLiteral("4"));
        EXPECT_EQ(rig.edit("Set_ClockAllignDataInterval_Edit")->text(), QStringLiteral("900"));
        EXPECT_EQ(rig.combo("Set_ExtCurrLoss_ComboBox")->currentText(), QStringLiteral("Pause"));
        EXPECT_EQ(rig.combo("Set_CarRecCharge_ComboBox")->currentText(), QStringLiteral("No"));
        // The caption is looked for among all labels; firmware 1024 shows the row as kvr Function
        // instead.
        const auto labels = rig.page().findChildren<QLabel*>();
        const auto captions = std::count_if(labels.begin(), labels.end(),
                                            [&](const QLabel* l) { return l->text() == c.serialRow; });
        EXPECT_GE(captions, 1);
        // Read values are not changes.
        EXPECT_NE(editColor(rig.edit("Set_LightIntenity_Edit")), kChangedColor);
    }
}

// The row's caption is found through the label whose buddy is the shown combo box, so it is the
// caption of that row, not any label with the same text.
TEST(ConfigurationKeysPage, WithoutSerialAsConnIdTheRowShowsTheOlderKvrFunction) {
    const struct Case {
        unsigned sw;
        QString caption, shown;
    } cases[] = {
        // 300: neither the flag word's kvrFunction nor block 1's kvrSerialAsConnId: kvrFunction as before,
        // Yes.
        {300, QStringLiteral("kvr Function:"), QStringLiteral("Yes")},
        {304, QStringLiteral("Serial as connectorId:"), QStringLiteral("No")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sw);
        KeysRig rig(scenario("fw-256-1023", c.sw));
        ASSERT_TRUE(rig.readStation());
        QComboBox* lite = rig.combo("Set_kvrSerialAsConnId_Lite_ComboBox");
        EXPECT_EQ(lite->currentText(), c.shown);
        const auto labels = rig.page().findChildren<QLabel*>();
        const auto label =
            std::find_if(labels.begin(), labels.end(), [&](QLabel* l) { return l->buddy() == lite; });
        ASSERT_NE(label, labels.end());
        EXPECT_EQ((*label)->text(), c.caption);
    }
}

// MemDataFromUI is called directly after the editors are filled with setText, so only validation
// runs, not the clamping on leaving an editor.
TEST(ConfigurationKeysPage, ValidationRefusesValuesOutsideTheEditorsRanges) {
    const struct Case {
        const char* what;
        QString minimum, maximum, light;
        bool autoStart;
        QString tag;
        unsigned sw;
        bool valid;
        QStringList invalidEditors;
        QString tagAfter;
    } cases[] = {
        {"the lowest currents and light", "6.0", "6.1", "1", false, "", 1061, true, {}, ""},
        {"the highest currents and light", "32.0", "640.0", "100", false, "", 1061, true, {}, ""},
        {"minimum below its range",
         "5.9",
         "35.0",
         "50",
         false,
         "",
         1061,
         false,
         {"Set_PhaseCurMin_Edit"},
         ""},
        {"minimum above its range",
         "32.1",
         "35.0",
         "50",
         false,
         "",
         1061,
         false,
         {"Set_PhaseCurMin_Edit"},
         ""},
        {"maximum above its range",
         "6.0",
         "640.1",
         "50",
         false,
         "",
         1061,
         false,
         {"Set_PhaseCurMax_Edit"},
         ""},
        {"minimum equal to the maximum",
         "16.0",
         "16.0",
         "50",
         false,
         "",
         1061,
         false,
         {"Set_PhaseCurMin_Edit", "Set_PhaseCurMax_Edit"},
         ""},
        {"a current finer than tenths",
         "16.55",
         "35.0",
         "50",
         false,
         "",
         1061,
         false,
         {"Set_PhaseCurMin_Edit"},
         ""},
        {"light intensity 0", "6.0", "35.0", "0", false, "", 1061, false, {"Set_LightIntenity_Edit"}, ""},
        {"light intensity 101", "6.0", "35.0", "101", false, "", 1061, false, {"Set_LightIntenity_Edit"}, ""},
        {"a short tag refused from 306",
         "6.0",
         "35.0",
         "50",
         true,
         "1234567",
         306,
         false,
         {"Set_AutoStartTagId_edit", "Set_AutoStartTagId_Lite_Edit"},
         "1234567"},
        {"a short tag emptied at 305", "6.0", "35.0", "50", true, "1234567", 305, true, {}, ""},
        {"a short tag emptied at 1041", "6.0", "35.0", "50", true, "1234", 1041, true, {}, ""},
        {"a short tag refused from 1042",
         "6.0",
         "35.0",
         "50",
         true,
         "1234",
         1042,
         false,
         {"Set_AutoStartTagId_edit", "Set_AutoStartTagId_Lite_Edit"},
         "1234"},
        {"an eight-digit tag", "6.0", "35.0", "50", true, "12345678", 1061, true, {}, "12345678"},
        {"a tag of 20 digits",
         "6.0",
         "35.0",
         "50",
         false,
         QString(20, QLatin1Char('A')),
         1061,
         true,
         {},
         QString(20, QLatin1Char('A'))},
        {"a tag of 21 digits",
         "6.0",
         "35.0",
         "50",
         false,
         QString(21, QLatin1Char('A')),
         1061,
         false,
         {"Set_AutoStartTagId_edit", "Set_AutoStartTagId_Lite_Edit"},
         QString(21, QLatin1Char('A'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeysRig rig;
        rig.edit("Set_PhaseCurMin_Edit")->setText(c.minimum);
        rig.edit("Set_PhaseCurMax_Edit")->setText(c.maximum);
        rig.edit("Set_LightIntenity_Edit")->setText(c.light);
        rig.combo("set_autostart_lite_combobox")->setCurrentIndex(c.autoStart ? 1 : 0);
        rig.edit("Set_AutoStartTagId_Lite_Edit")->setText(c.tag);
        // Clears earlier colours so the invalid colour afterwards comes from this validation only.
        rig.model().ResetColor();
        EXPECT_EQ(rig.model().MemDataFromUI(c.sw), c.valid);
        // A refusal shows exactly one message, acceptance none.
        ASSERT_EQ(rig.prompter.texts().size(), c.valid ? 0 : 1);
        // The given text, then a paragraph that names each refused key with its value.
        const QString shown = rig.prompter.texts().value(0);
        EXPECT_TRUE(c.valid || shown.startsWith(kInvalidText + QStringLiteral("\r\n\r\n")))
            << shown.toStdString();
        const struct {
            const char* editor;
            const char* key;
            QString value;
        } editors[] = {{"Set_PhaseCurMin_Edit", "PhaseCurrentMinimum", c.minimum},
                       {"Set_PhaseCurMax_Edit", "PhaseCurrentMaximum", c.maximum},
                       {"Set_LightIntenity_Edit", "LightIntensity", c.light},
                       {"Set_AutoStartTagId_edit", "TagIdAutoStart", c.tag},
                       {"Set_AutoStartTagId_Lite_Edit", "TagIdAutoStart", c.tag}};
        for (const auto& e : editors) {
            SCOPED_TRACE(e.editor);
            // Each editor must be painted invalid exactly when refused, and the message must name
            // its key with the quoted value, e.g. PhaseCurrentMinimum: "5.9".
            const bool invalid = c.invalidEditors.contains(QLatin1String(e.editor));
            EXPECT_EQ(editColor(rig.edit(e.editor)) == kInvalidColor, invalid);
            EXPECT_EQ(shown.contains(QStringLiteral("%1: \"%2\"").arg(QLatin1String(e.key), e.value)),
                      invalid)
                << shown.toStdString();
        }
        // Reads the hidden editor although the tag went into the Lite one: the paired editors hold
        // the same text.
        EXPECT_EQ(rig.edit("Set_AutoStartTagId_edit")->text(), c.tagAfter);
        const IniDocument& store = rig.model().memData();
        // A refusal leaves the store untouched.
        EXPECT_EQ(store.ValueExists(QStringLiteral("Settings"), QStringLiteral("LightIntensity")), c.valid);
        if (c.valid) {
            EXPECT_EQ(store.ReadString(QStringLiteral("Settings"), QStringLiteral("PhaseCurrentMaximum"), {}),
                      c.maximum);
        }
    }
}

// Leaving a current editor brings its value into the range, rewritten with one decimal (the command line
// refuses such a value instead); the other editors mark what they cannot take.
TEST(ConfigurationKeysPage, LeavingAnEditorClampsTheCurrentsAndMarksWhatOthersCannotTake) {
    // Each case types a value into one editor and leaves it; shown is the text afterwards, invalid
    // whether it is painted as invalid.
    const struct Case {
        const char* editor;
        QString typed;
        QString shown;
        bool invalid;
    } cases[] = {
        {"Set_PhaseCurMin_Edit", "16", "16.0", false},
        {"Set_PhaseCurMin_Edit", "5", "6.0", false},
        {"Set_PhaseCurMin_Edit", "6", "6.0", false},
        {"Set_PhaseCurMin_Edit", "32", "32.0", false},
        {"Set_PhaseCurMin_Edit", "33", "32.0", false},
        {"Set_PhaseCurMax_Edit", "5", "6.0", true},  // in range, but not above the minimum
        {"Set_PhaseCurMax_Edit", "33", "33.0", false},
        {"Set_PhaseCurMax_Edit", "640", "640.0", false},
        {"Set_PhaseCurMax_Edit", "641", "640.0", false},
        {"Set_PhaseCurMax_Edit", "700", "640.0", false},
        {"Set_PhaseCurMax_Edit", ".", ".", true},
        {"Set_LightIntenity_Edit", "100", "100", false},
        {"Set_LightIntenity_Edit", "0", "0", true},
        {"Set_AmountConnectors_Edit", "20", "20", false},
        {"Set_AmountConnectors_Edit", "0", "0", true},
        {"Set_AmountConnectors_Edit", "25", "25", true},
        {"Set_ClockAllignDataInterval_Edit", "0", "0", false},
        {"Set_ClockAllignDataInterval_Edit", "299", "299", true},
        {"Set_ClockAllignDataInterval_Edit", "300", "300", false},
        {"Set_ClockAllignDataInterval_Edit", "86400", "86400", false},
        {"Set_ClockAllignDataInterval_Edit", "86401", "86401", true},
        {"Set_HBInterval_Edit", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.editor) + " " + c.typed.toStdString());
        KeysRig rig;
        rig.enter(c.editor, c.typed);
        EXPECT_EQ(rig.edit(c.editor)->text(), c.shown);
        EXPECT_EQ(editColor(rig.edit(c.editor)) == kInvalidColor, c.invalid);
    }
    // A minimum of 20.0 with a maximum of 16.0 colours both, and Program refuses with the message.
    KeysRig rig;
    // The maximum is entered first; raising the minimum above it marks both editors, not just the
    // one left last.
    rig.enter("Set_PhaseCurMax_Edit", QStringLiteral("16"));
    rig.enter("Set_PhaseCurMin_Edit", QStringLiteral("20"));
    EXPECT_EQ(editColor(rig.edit("Set_PhaseCurMin_Edit")), kInvalidColor);
    EXPECT_EQ(editColor(rig.edit("Set_PhaseCurMax_Edit")), kInvalidColor);
    rig.prompter.answers = {true};  // never read: read first, keeping the currents entered
    // Program validates before writing: the message is shown, no EEPROM write command reaches the
    // station and the status line reports failure.
    EXPECT_FALSE(rig.page().Program());
    ASSERT_EQ(rig.prompter.texts().size(), 1);
    EXPECT_TRUE(rig.prompter.texts()[0].startsWith(kInvalidText));
    EXPECT_EQ(rig.station.received(kWriteEeprom32), 0);
    EXPECT_EQ(rig.info(), QStringLiteral("Programming failed!"));
}

// The short tag's refusal is about Auto Start: without it the disabled editor is not painted wrong.
TEST(ConfigurationKeysPage, TheRefusedShortTagLosesItsMarkWhenAutoStartIsOff) {
    KeysRig rig;
    ASSERT_TRUE(rig.readStation());
    // Index 1 is Yes, as the validation cases set with autoStart ? 1 : 0.
    rig.combo("Set_AutoStart_ComboBox")->setCurrentIndex(1);
    rig.enter("Set_AutoStartTagId_edit", QStringLiteral("1234"));
    // Program refuses the four-digit tag and paints the tag editor invalid.
    EXPECT_FALSE(rig.page().Program());
    ASSERT_EQ(editColor(rig.edit("Set_AutoStartTagId_edit")), kInvalidColor);
    // Turning Auto Start off disables both tag editors and must clear the invalid colour on both.
    rig.combo("Set_AutoStart_ComboBox")->setCurrentIndex(0);
    for (const char* name : {"Set_AutoStartTagId_edit", "Set_AutoStartTagId_Lite_Edit"}) {
        EXPECT_FALSE(rig.edit(name)->isEnabled()) << name;
        EXPECT_NE(editColor(rig.edit(name)), kInvalidColor) << name;
    }
}

// The changed colour compares with the values last read from the station, so nothing is marked
// before a read and setting the read value back clears the mark.
TEST(ConfigurationKeysPage, ChangesAreMarkedAgainstTheReadValuesOnly) {
    KeysRig rig;
    rig.edit("Set_LightIntenity_Edit")->setText(QStringLiteral("70"));
    EXPECT_NE(editColor(rig.edit("Set_LightIntenity_Edit")), kChangedColor);  // nothing read yet
    rig.prompter.answers = {true};                                            // the edit is discarded
    ASSERT_TRUE(rig.readStation());
    rig.edit("Set_LightIntenity_Edit")->setText(QStringLiteral("70"));
    EXPECT_EQ(editColor(rig.edit("Set_LightIntenity_Edit")), kChangedColor);
    rig.edit("Set_LightIntenity_Edit")->setText(QStringLiteral("80"));
    EXPECT_NE(editColor(rig.edit("Set_LightIntenity_Edit")), kChangedColor);
    // Index 2 selects Time, which marks the combo box as changed and enables the on-time picker.
    rig.combo("Set_LedIdleState_ComboBox")->setCurrentIndex(2);
    EXPECT_EQ(editColor(rig.combo("Set_LedIdleState_ComboBox")), kChangedColor);
    EXPECT_TRUE(rig.time("Set_LedIdleTimeOn_DTPicker")->isEnabled());
}

// What a user sees: the changed colour fills a combo box's and a time picker's field as it fills a text
// editor, and goes when the value equals the station's again (after Program, and after a Read).
TEST(ConfigurationKeysPage, ChangedComboBoxesAndTimePickersArePaintedInTheChangedColour) {
    // Shown and processed so grab paints the widgets as they appear on screen.
    KeysRig rig;
    ASSERT_TRUE(rig.readStation());
    rig.main.show();
    QApplication::processEvents();
    // The colour a few pixels inside the field's left edge, below any text.
    const auto painted = [](QWidget* w) {
        const QImage image = w->grab().toImage();
        return QColor(image.pixel(5, image.height() - 5));
    };
    rig.combo("Set_LedIdleState_ComboBox")->setCurrentIndex(2);
    QTimeEdit* on = rig.time("Set_LedIdleTimeOn_DTPicker");
    on->setTime(on->time().addSecs(3600));
    QComboBox* rampUp = rig.combo("set_smart_charge_rampup_ComboBox");
    // Flips whichever way differs from the read value, so the test does not depend on the
    // station's setting.
    rampUp->setCurrentIndex(rampUp->currentIndex() == 0 ? 1 : 0);
    for (QWidget* w : std::initializer_list<QWidget*>{rig.combo("Set_LedIdleState_ComboBox"), on, rampUp}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_EQ(painted(w), kChangedColor);
    }
    // A control left alone must not be painted, so the checks above are not true of every field.
    EXPECT_NE(painted(rig.combo("Set_AutoStop_ComboBox")), kChangedColor);

    // After Program the written values become the reference: the picker is no longer changed until
    // edited again.
    ASSERT_TRUE(rig.page().Program());
    EXPECT_NE(painted(on), kChangedColor);
    on->setTime(on->time().addSecs(3600));
    EXPECT_EQ(painted(on), kChangedColor);
    rig.prompter.answers = {true};  // discard the edit
    // The read replaces the reference and the editors with the station's values, clearing every
    // mark checked here.
    ASSERT_TRUE(rig.readStation());
    EXPECT_NE(painted(on), kChangedColor);
    EXPECT_NE(painted(rig.combo("Set_LedIdleState_ComboBox")), kChangedColor);
}

TEST(ConfigurationKeysPage, PairedEditorsAlwaysShowTheSameValue) {
    KeysRig rig;
    ASSERT_TRUE(rig.readStation());
    const struct Pair {
        const char* shown;
        const char* hidden;
    } pairs[] = {
        {"set_autostart_lite_combobox", "Set_AutoStart_ComboBox"},
        {"Set_UseBackend_Lite_ComboBox", "Set_UseBackend_ComboBox"},
        {"Set_kvrSerialAsConnId_Lite_ComboBox", "Set_kvrSerialAsConnId_ComboBox"},
        {"set_connectorlist_lite_combobox", "Set_Connectorlist_ComboBox"},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.shown);
        // Changing either editor of a pair must move the other and give both the same colour; 1 -
        // index assumes two-entry combo boxes.
        for (QComboBox* from : {rig.combo(p.shown), rig.combo(p.hidden)}) {
            const int other = 1 - from->currentIndex();
            from->setCurrentIndex(other);
            EXPECT_EQ(rig.combo(p.shown)->currentIndex(), other);
            EXPECT_EQ(rig.combo(p.hidden)->currentIndex(), other);
            EXPECT_EQ(editColor(rig.combo(p.shown)), editColor(rig.combo(p.hidden)));
        }
    }
    rig.combo("set_autostart_lite_combobox")->setCurrentIndex(1);
    // Setting Auto Start on the Lite combo enables both tag editors, and text typed into one shows
    // in the other.
    EXPECT_TRUE(rig.edit("Set_AutoStartTagId_Lite_Edit")->isEnabled());
    EXPECT_TRUE(rig.edit("Set_AutoStartTagId_edit")->isEnabled());
    rig.edit("Set_AutoStartTagId_Lite_Edit")->setText(QStringLiteral("CAFE0001"));
    EXPECT_EQ(rig.edit("Set_AutoStartTagId_edit")->text(), QStringLiteral("CAFE0001"));

    // The program cards page's back-office choice.
    rig.model().selectUseBackend(false);
    EXPECT_EQ(rig.combo("Set_UseBackend_Lite_ComboBox")->currentText(), QStringLiteral("No"));
    EXPECT_EQ(rig.combo("Set_UseBackend_ComboBox")->currentText(), QStringLiteral("No"));
    EXPECT_EQ(editColor(rig.combo("Set_UseBackend_Lite_ComboBox")), kChangedColor);
    rig.model().selectUseBackend(true);
    EXPECT_NE(editColor(rig.combo("Set_UseBackend_Lite_ComboBox")), kChangedColor);
}

TEST(ConfigurationKeysPage, ConnectorListChoiceLocksTheConnectorsListButtons) {
    KeysRig rig;
    ASSERT_TRUE(rig.readStation());
    auto* add = rig.find<QPushButton>(QStringLiteral("Con_Add_Button"));
    // The connector list buttons follow the Connectorlist choice as soon as it changes.
    EXPECT_TRUE(add->isEnabled());  // the station says Yes
    rig.combo("Set_Connectorlist_ComboBox")->setCurrentIndex(0);
    EXPECT_FALSE(add->isEnabled());
    // And after every transfer.
    rig.station.setEeprom(kChargePointAddress, 0x2600 + 30, QByteArray(1, '\0'));
    rig.prompter.answers = {true};  // the choice is discarded
    ASSERT_TRUE(rig.readStation());
    EXPECT_EQ(rig.combo("Set_Connectorlist_ComboBox")->currentText(), QStringLiteral("No"));
    EXPECT_FALSE(add->isEnabled());
    // The Connectors page takes the station-wide keys from this page's editors.
    rig.edit("Set_LightIntenity_Edit")->setText(QStringLiteral("65"));
    auto* connectors = rig.main.findChild<TFormConnectors*>();
    // The Connectors page's model reads station-wide keys from this page's editors, so the 65 just
    // typed appears in Connector1's section.
    ASSERT_TRUE(connectors->model().MemDataFromUI(true));
    EXPECT_EQ(connectors->model().memData().ReadInteger(QStringLiteral("Connector1"),
                                                        QStringLiteral("LightIntensity"), 0),
              65);
}

// What the flow reports shows in the page's status line and bar, and the editors show what Program changed.
TEST(ConfigurationKeysPage, TheProgramButtonShowsTheFlowsStatusAndWhatItChanged) {
    KeysRig rig;
    ASSERT_TRUE(rig.readStation());
    // Time with equal on and off times is programmed as Off; the checks below show the editors
    // switched to Off.
    rig.combo("Set_LedIdleState_ComboBox")->setCurrentIndex(2);
    rig.time("Set_LedIdleTimeOn_DTPicker")->setTime(QTime(8, 0));
    rig.time("Set_LedIdleTimeOff_DTPicker")->setTime(QTime(8, 0));
    rig.find<QPushButton>(QStringLiteral("Set_Program_Button"))->click();
    // Clicking the button runs the same Program flow as the direct calls in other tests and puts
    // its outcome into the status label.
    EXPECT_EQ(rig.info(), QStringLiteral("Programming complete!"));
    // The box too old for configuration writes is named, not counted as a failed check.
    EXPECT_EQ(rig.prompter.texts(),
              QStringList{QStringLiteral("ChargeBox 20120301 (version 56) takes no configuration writes; its "
                                         "light intensity and auto-start stay as they were.")});
    // Equal LED times with state Time are programmed as state Off, and the editors say so.
    EXPECT_EQ(rig.combo("Set_LedIdleState_ComboBox")->currentText(), QStringLiteral("Off"));
    EXPECT_FALSE(rig.time("Set_LedIdleTimeOn_DTPicker")->isEnabled());
    // Reads the station's memory itself, so what Program wrote is checked, not only what the
    // editors show.
    EXPECT_EQ(rig.eeprom(0x2600, 9), QStringLiteral("080000000800000000"));
    auto* bar = rig.find<QProgressBar>(QStringLiteral("Set_ProgressBar"));
    // A full bar after a completed flow.
    EXPECT_EQ(bar->value(), bar->maximum());
}

// default.dat written out in the test: the Settings section, sealed under a name.
class ConfigurationKeysDefault : public ::testing::Test {
  protected:
    void TearDown() override { config::overrideDefaultFilePath({}); }
    // The file on disk is always named default.dat, so whether it is legal depends on sealedAs;
    // tamper changes a value after sealing so the stored code no longer matches.
    QString write(IniDocument doc, const QString& sealedAs, bool tamper = false) {
        config::seal(doc, sealedAs);
        if (tamper)
            doc.WriteString(QStringLiteral("Settings"), QStringLiteral("LightIntensity"),
                            QStringLiteral("66"));
        const QString path = dir.filePath(QStringLiteral("default.dat"));
        QString error;
        EXPECT_TRUE(doc.saveToFile(path, &error)) << error.toStdString();
        config::overrideDefaultFilePath(path);
        return path;
    }
    // Adds a ProgramCards section besides Settings, so the tests can show that Default takes only
    // Settings.
    static IniDocument settings(std::initializer_list<std::pair<const char*, const char*>> keys) {
        IniDocument doc;
        for (const auto& [k, v] : keys)
            doc.WriteString(QStringLiteral("Settings"), QLatin1String(k), QLatin1String(v));
        doc.WriteString(QStringLiteral("ProgramCards"), QStringLiteral("UseBackend"), QStringLiteral("1"));
        return doc;
    }
    QTemporaryDir dir;
};

TEST_F(ConfigurationKeysDefault, ALegalFileReplacesTheStoreByItsSettings) {
    KeysRig rig;
    ASSERT_TRUE(rig.readStation());
    write(settings({{"LightIntensity", "65"},
                    {"LedIdleState", "0"},
                    {"CarReconnectCharge", "1"},
                    {"SecurityLabel", "1"}}),
          QStringLiteral("default.dat"));
    // Default returns true and shows no message for a legal file.
    EXPECT_TRUE(rig.model().Set_Default_Button_OnClick());
    EXPECT_TRUE(rig.prompter.texts().isEmpty());
    EXPECT_EQ(rig.edit("Set_LightIntenity_Edit")->text(), QStringLiteral("65"));
    EXPECT_EQ(rig.combo("Set_LedIdleState_ComboBox")->currentText(), QStringLiteral("Off"));
    EXPECT_EQ(rig.combo("Set_CarRecCharge_ComboBox")->currentText(), QStringLiteral("No"));  // the file's "1"
    EXPECT_EQ(rig.combo("Set_SecurityLayer_ComboBox")->currentText(), QStringLiteral("Yes"));
    // Exactly the file's section: what the read stored besides is gone, the defaults show.
    const IniDocument& store = rig.model().memData();
    // The store ends with just the file's Settings section and its four keys; ProgramCards and all
    // that the read stored are dropped.
    EXPECT_EQ(store.ReadSections(), QStringList{QStringLiteral("Settings")});
    EXPECT_EQ(store.ReadSection(QStringLiteral("Settings")).size(), 4);
    // PhaseCurrentMaximum is not in the file, so its editor shows the page default 35.0, not the
    // read value.
    EXPECT_EQ(rig.edit("Set_PhaseCurMax_Edit")->text(), QStringLiteral("35.0"));
    EXPECT_TRUE(rig.model().settingsRead());
}

TEST_F(ConfigurationKeysDefault, AMissingOrIllegalFileLeavesTheStore) {
    const QString notLegal = QStringLiteral(
        "The default file does not contain a legal configuration.\r\n\r\nDefault not available.");
    const struct Case {
        const char* what;
        QString sealedAs;
        bool tamper;
        bool missing;
        QString text;
    } cases[] = {
        {"wrong name", QStringLiteral("other.dat"), false, false, notLegal},
        {"wrong code", QStringLiteral("default.dat"), true, false, notLegal},
        {"missing", QStringLiteral("default.dat"), false, true,
         QStringLiteral("The Default file does not exist.\r\n\r\nDefault not available.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeysRig rig;
        ASSERT_TRUE(rig.readStation());
        // Written even in the missing case and then removed, so only the file's absence differs
        // from the others.
        const QString path = write(settings({{"LightIntensity", "65"}}), c.sealedAs, c.tamper);
        if (c.missing)
            QFile::remove(path);
        EXPECT_FALSE(rig.model().Set_Default_Button_OnClick());
        EXPECT_EQ(rig.prompter.texts(), QStringList{c.text});
        // A refused Default changes neither the editor nor the store: both keep the read value 80.
        EXPECT_EQ(rig.edit("Set_LightIntenity_Edit")->text(), QStringLiteral("80"));
        EXPECT_EQ(rig.model().memData().ReadString(QStringLiteral("Settings"),
                                                   QStringLiteral("LightIntensity"), {}),
                  QStringLiteral("80"));
    }
}

TEST_F(ConfigurationKeysDefault, CarReconnectChargeKeepsItsValueFromSaveThroughDefault) {
    // Both positions of the combo go through Save, then Default and Open, which must bring the
    // same position back.
    for (int shown : {0, 1}) {
        SCOPED_TRACE(shown);
        KeysRig rig;
        rig.combo("Set_CarRecCharge_ComboBox")->setCurrentIndex(shown);
        IniDocument saved;
        ASSERT_TRUE(rig.model().SettingsToConFile(saved));
        // Save's polarity: "1" when the page shows No.
        EXPECT_EQ(saved.ReadString(QStringLiteral("Settings"), QStringLiteral("CarReconnectCharge"), {}),
                  shown == 0 ? QStringLiteral("1") : QStringLiteral("0"));
        write(saved, QStringLiteral("default.dat"));
        // Set to the other position first, so the checks after Default and Open show the file's
        // value was applied.
        rig.combo("Set_CarRecCharge_ComboBox")->setCurrentIndex(1 - shown);
        ASSERT_TRUE(rig.model().Set_Default_Button_OnClick());
        EXPECT_EQ(rig.combo("Set_CarRecCharge_ComboBox")->currentIndex(), shown);
        // And Open reads the file the same way.
        rig.combo("Set_CarRecCharge_ComboBox")->setCurrentIndex(1 - shown);
        // false reads the current layout with a Settings section; the next test passes true for
        // the older sections.
        ASSERT_TRUE(rig.model().ConFileToSettings(saved, false));
        EXPECT_EQ(rig.combo("Set_CarRecCharge_ComboBox")->currentIndex(), shown);
    }
}

TEST(ConfigurationKeysPage, SaveSectionHoldsSavesKeysInItsOrderAndRefusesBadValues) {
    KeysRig rig;
    ASSERT_TRUE(rig.readStation());
    IniDocument file;
    ASSERT_TRUE(rig.model().SettingsToConFile(file));
    const QStringList keys = file.ReadSection(QStringLiteral("Settings"));
    // Save writes exactly 35 keys in a fixed order, from PhaseCurrentMaximum to UseBackend.
    ASSERT_EQ(keys.size(), 35);
    EXPECT_EQ(keys.first(), QStringLiteral("PhaseCurrentMaximum"));
    EXPECT_EQ(keys.last(), QStringLiteral("UseBackend"));
    EXPECT_TRUE(keys.contains(QStringLiteral("SecurityLabel")));
    // Times are saved as hh:mm.
    EXPECT_EQ(file.ReadString(QStringLiteral("Settings"), QStringLiteral("LedIdleTimeOn"), {}),
              QStringLiteral("06:30"));

    // An erased heartbeat shows as 900, and a file saved afterwards holds 900. Another erased interval is not
    // programmed: its editor shows the default, marked, and the file keeps it erased.
    rig.station.setEeprom(kChargePointAddress, 0x2640, QByteArray(8, char(0xFF)));
    ASSERT_TRUE(rig.readStation());
    // An erased heartbeat reads as 900 and is saved as 900, unlike the meter value interval below.
    EXPECT_EQ(rig.edit("Set_HBInterval_Edit")->text(), QStringLiteral("900"));
    EXPECT_EQ(rig.edit("Set_MVSInterval_Edit")->text(), QStringLiteral("900"));
    EXPECT_EQ(editColor(rig.edit("Set_MVSInterval_Edit")), kNotProgrammedColor);
    IniDocument erased;
    ASSERT_TRUE(rig.model().SettingsToConFile(erased));
    EXPECT_EQ(erased.ReadString(QStringLiteral("Settings"), QStringLiteral("HeartBeatInterval"), {}),
              QStringLiteral("900"));
    // -1 in the file stands for a value not programmed, so a file saved from an erased station
    // keeps it erased.
    EXPECT_EQ(erased.ReadString(QStringLiteral("Settings"), QStringLiteral("MeterValueSampleInterval"), {}),
              QStringLiteral("-1"));

    // Emptying two editors must produce one problem each, and with any problem Save writes no
    // Settings section at all.
    rig.enter("Set_HBInterval_Edit", QString());
    rig.enter("Set_AmountConnectors_Edit", QString());
    IniDocument refused;
    Problems problems;
    EXPECT_FALSE(rig.model().SettingsToConFile(refused, &problems));
    EXPECT_EQ(problems.size(), 2u) << describe(problems).join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(refused.SectionExists(QStringLiteral("Settings")));
    EXPECT_EQ(editColor(rig.edit("Set_AmountConnectors_Edit")), kInvalidColor);
}

TEST(ConfigurationKeysPage, ConFileToSettingsReadsBothLayoutsAndRefusesWhatNoEditorHolds) {
    KeysRig rig;
    IniDocument current = IniDocument::fromText(QStringLiteral(
        "[Settings]\nLightIntensity=40\nLedIdleState=2\nLedIdleTimeOn=07:15\nPhaseCurrentMinimum=10.0\n"));
    // Keys missing from the file take the page defaults: 00:00 for the off time, 35.0 for the
    // maximum, index 0 for the combo boxes.
    ASSERT_TRUE(rig.model().ConFileToSettings(current, false));
    EXPECT_EQ(rig.edit("Set_LightIntenity_Edit")->text(), QStringLiteral("40"));
    EXPECT_EQ(rig.time("Set_LedIdleTimeOn_DTPicker")->time(), QTime(7, 15));
    EXPECT_EQ(rig.time("Set_LedIdleTimeOff_DTPicker")->time(), QTime(0, 0));  // absent: 00:00
    EXPECT_EQ(rig.edit("Set_PhaseCurMax_Edit")->text(), QStringLiteral("35.0"));
    EXPECT_EQ(rig.combo("Set_ExtCurrLoss_ComboBox")->currentIndex(), 0);
    EXPECT_EQ(rig.combo("Set_Connectorlist_ComboBox")->currentIndex(), 0);

    IniDocument old = IniDocument::fromText(QStringLiteral(
        "[Phase]\nPhaseCurrentMaximum=25.0\n[LEDS]\nLightIntensity=30\n[Kelvra]\nAutoStart=1\nTagIdAutoStart="
        "12345678\n"));
    // true reads the older layout, whose keys are spread over Phase, LEDS and Kelvra.
    ASSERT_TRUE(rig.model().ConFileToSettings(old, true));
    EXPECT_EQ(rig.edit("Set_PhaseCurMax_Edit")->text(), QStringLiteral("25.0"));
    EXPECT_EQ(rig.edit("Set_LightIntenity_Edit")->text(), QStringLiteral("30"));
    EXPECT_EQ(rig.combo("Set_AutoStart_ComboBox")->currentText(), QStringLiteral("Yes"));
    EXPECT_EQ(rig.edit("Set_AutoStartTagId_Lite_Edit")->text(), QStringLiteral("12345678"));

    IniDocument bad =
        IniDocument::fromText(QStringLiteral("[Settings]\nLightIntensity=20\nLedIdleState=3\n"));
    QString error;
    // LedIdleState 3 fits no entry of its combo box, so the file is refused and the error names
    // the key with its value.
    EXPECT_FALSE(rig.model().ConFileToSettings(bad, false, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("LedIdleState=3"))) << error.toStdString();
    // The refusal is checked before anything is applied: the valid LightIntensity=20 in the same
    // file is not taken either.
    EXPECT_EQ(rig.edit("Set_LightIntenity_Edit")->text(), QStringLiteral("30"));  // nothing changed
}

TEST(ConfigurationKeysPage, SetVersionShowsEachMarkerExactlyForTheFirmwareThatLacksItsKey) {
    const struct Case {
        const char* marker;
        unsigned sw;
        bool shown;
    } cases[] = {
        {"Set_ExtCurrLoss_ComboBox_Marker", 56, true},
        {"Set_ExtCurrLoss_ComboBox_Marker", 57, false},
        {"set_autostart_lite_combobox_Marker", 0, true},
        {"set_autostart_lite_combobox_Marker", 69, true},
        {"set_autostart_lite_combobox_Marker", 70, false},
        {"Set_AutoStart_ComboBox_Marker", 69, true},
        {"Set_GpsValue_ComboBox_Marker", 70, false},
        {"Set_ClockAllignDataInterval_Edit_Marker", 255, false},
        {"Set_ClockAllignDataInterval_Edit_Marker", 256, true},
        {"Set_ClockAllignDataInterval_Edit_Marker", 289, true},
        {"Set_ClockAllignDataInterval_Edit_Marker", 290, false},
        {"Set_AuthorizeRemoteStart_ComboBox_Marker", 294, true},
        {"Set_AuthorizeRemoteStart_ComboBox_Marker", 295, false},
        {"Set_AutoStopOffline_ComboBox_Marker", 1025, true},
        {"Set_AutoStopOffline_ComboBox_Marker", 1026, false},
        {"Set_DebugPort_ComboBox_Marker", 295, true},
        {"Set_DebugPort_ComboBox_Marker", 296, false},
        {"Set_SecurityLayer_ComboBox_Marker", 1028, true},
        {"Set_SecurityLayer_ComboBox_Marker", 1029, false},
        {"Set_kvrResumeAfterReset_ComboBox_Marker", 296, true},
        {"Set_kvrResumeAfterReset_ComboBox_Marker", 297, false},
        {"Set_kvrResumeAfterReset_ComboBox_Marker", 1039, true},
        {"Set_kvrResumeAfterReset_ComboBox_Marker", 1040, false},
        {"Set_AutoStartTagId_Lite_Edit_Marker", 305, true},
        {"Set_AutoStartTagId_Lite_Edit_Marker", 306, false},
        {"Set_AutoStartTagId_edit_Marker", 1041, true},
        {"Set_AutoStartTagId_edit_Marker", 1042, false},
        {"Set_LightIntenity_Edit_Marker", 0, false},
    };
    // One rig for every case: each SetVersion call must set every marker from that version alone,
    // or an earlier case would show in a later one.
    KeysRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.marker) + " " + std::to_string(c.sw));
        rig.model().SetVersion(c.sw);
        auto* marker = rig.find<QLabel>(QLatin1String(c.marker));
        ASSERT_NE(marker, nullptr);
        // isVisibleTo the parent, because the page is not shown and isVisible would be false for
        // every marker.
        EXPECT_EQ(marker->isVisibleTo(marker->parentWidget()), c.shown);
        EXPECT_EQ(marker->toolTip(),
                  QStringLiteral(
                      "This configuration is not supported by the current version of the ChargeStation."));
    }
    // Below 256 the keys this firmware lacks cannot be edited.
    for (unsigned sw : {255u, 256u}) {
        SCOPED_TRACE(sw);
        rig.model().SetVersion(sw);
        // At 256 these editors are enabled, below it disabled; light intensity stays editable at
        // either version.
        EXPECT_EQ(rig.edit("Set_AmountConnectors_Edit")->isEnabled(), sw == 256);
        EXPECT_EQ(rig.combo("set_smart_charge_pause_ComboBox")->isEnabled(), sw == 256);
        EXPECT_TRUE(rig.edit("Set_LightIntenity_Edit")->isEnabled());
    }
}

TEST(ConfigurationKeysPage, AStationBelowFirmware256IsReadWithoutItsKeys) {
    KeysRig rig(scenario("fw-below-256"));
    // The read still succeeds, but no keys are read: the defaults stay, the editors of keys this
    // firmware lacks are disabled and the store has no Settings section.
    EXPECT_TRUE(rig.readStation());
    EXPECT_FALSE(rig.model().settingsRead());
    EXPECT_FALSE(rig.combo("set_smart_charge_pause_ComboBox")->isEnabled());
    EXPECT_EQ(rig.edit("Set_LightIntenity_Edit")->text(), QStringLiteral("50"));
    EXPECT_FALSE(rig.model().memData().SectionExists(QStringLiteral("Settings")));
}

}  // namespace
}  // namespace sd
