// What a desktop user meets beyond the flows: window and dialog titles, file filters, the keyboard (Enter,
// mnemonics, focus after an operation, the focus frame on the footer), the read-only look of the Station
// page's values, and where the communication window's boxes appear.
#include "app/CommunicationWindow.h"
#include "app/GuiDialogs.h"
#include "pages/Station.h"
#include "support/AppRig.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace sd {
namespace {

using test::AppRig;

const QString kQuestion = QStringLiteral("The station will restart.\r\n\r\n\r\nAre you sure?");

QTabWidget* tabs(const AppRig& rig) {
    return rig.find<QTabWidget>(QStringLiteral("Main_PageControl"));
}

// The main window shown and active, as the user's keyboard needs it.
void activate(QWidget& window) {
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
}

// Runs `inspect` on the modal dialog the next call opens, then closes the dialog.
void onNextModal(std::function<void(QWidget*)> inspect) {
    QTimer::singleShot(0, [inspect = std::move(inspect)] {
        QWidget* modal = QApplication::activeModalWidget();
        inspect(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
}

TEST(DesktopTitles, AreTheCaptionsAlone) {
    setUpApplication();
    // A display name would be added to every title by the platform ("USB HID Control — …").
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    AppRig rig;
    EXPECT_EQ(rig.main.windowTitle(), QStringLiteral("Kelvra Stationdesk"));
    EXPECT_EQ(rig.main.communicationWindow()->windowTitle(), QStringLiteral("USB HID Control"));
}

TEST(DesktopFileFilters, ShowEachPatternOnce) {
    const struct {
        const char* filter;
        QStringList shown;
    } cases[] = {
        {"Tekst (*.txt)|*.txt", {QStringLiteral("Tekst (*.txt)")}},
        {"Kelvra Network file (*.dat)|*.dat", {QStringLiteral("Kelvra Network file (*.dat)")}},
        {"Logs|*.txt;*.log", {QStringLiteral("Logs (*.txt *.log)")}},
        // A description naming other patterns than those that filter shows the filtering ones.
        {"Kelvra G2 ChargePoint (*.kvr)|chargepoint_v????.kvr|Kelvra G3 ChargeBox "
         "(*.kvr)|chargeboxG3_v????.kvr",
         {QStringLiteral("Kelvra G2 ChargePoint (chargepoint_v????.kvr)"),
          QStringLiteral("Kelvra G3 ChargeBox (chargeboxG3_v????.kvr)")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(GuiFileChooser::qtFilters(QString::fromLatin1(c.filter)), c.shown);
    }
}

// The communication window with the desktop's own boxes and file dialogs: they open over it, titled as given.
TEST(DesktopCommunicationWindow, ItsBoxAndFileDialogOpenOverIt) {
    VirtualRuntime rt;
    QTemporaryDir dir;
    ToolSettings settings = AppRig::prepareSettings(dir);
    sim::VirtualStation station(rt, *sim::Scenario::builtIn(QStringLiteral("default")));
    sim::VirtualAdaptor adaptor(rt, station);
    TFormMain main(rt, adaptor, settings);
    rt.advance(100);
    main.show();
    main.ShowCommunication();
    CommunicationWindow* comm = main.communicationWindow();
    comm->flushPendingLines();
    auto* history = comm->findChild<QListWidget*>(QStringLiteral("HistoryListBox"));
    ASSERT_NE(history, nullptr);
    ASSERT_GT(history->count(), 0);
    history->setCurrentRow(0);

    QWidget* boxParent = nullptr;
    QString boxText;
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        boxParent = box->parentWidget();
        boxText = box->text();
    });
    QTest::mouseClick(history->viewport(), Qt::RightButton, {},
                      history->visualItemRect(history->item(0)).center());
    EXPECT_EQ(boxText, QStringLiteral("Copied :)"));
    EXPECT_EQ(boxParent, comm);

    QString title;
    QStringList filters;
    QWidget* dialogParent = nullptr;
    onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        dialogParent = dialog->parentWidget();
    });
    comm->findChild<QPushButton*>(QStringLiteral("Button_Save"))->click();
    EXPECT_EQ(title, QStringLiteral("Save USB HID History"));
    EXPECT_EQ(filters, QStringList{QStringLiteral("Tekst (*.txt)")});
    EXPECT_EQ(dialogParent, comm);
}

// Enter on a question gives its default: Yes as Qt chooses it, No for a question that destroys.
TEST(DesktopQuestions, EnterGivesTheDefaultAnswer) {
    setUpApplication();
    for (const auto byDefault : {Prompter::Default::Yes, Prompter::Default::No}) {
        SCOPED_TRACE(byDefault == Prompter::Default::No ? "No" : "Yes");
        QWidget parent;
        parent.show();
        GuiPrompter prompter(&parent);
        QMessageBox::StandardButton focused = QMessageBox::NoButton;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            if (box->defaultButton())
                focused = box->standardButton(box->defaultButton());
            QTest::keyClick(box, Qt::Key_Return);
        });
        const bool yes = prompter.confirm(kQuestion, byDefault);
        EXPECT_EQ(yes, byDefault == Prompter::Default::Yes);
        if (byDefault == Prompter::Default::No) {
            EXPECT_EQ(focused, QMessageBox::No);
        }
    }
}

// A question about a risk taken with a value shows the warning icon; the others the question mark.
TEST(DesktopQuestions, ARiskIsAskedWithTheWarningIcon) {
    setUpApplication();
    QWidget parent;
    parent.show();
    GuiPrompter prompter(&parent);
    const struct {
        const char* what;
        std::function<bool()> ask;
        QMessageBox::Icon icon;
    } cases[] = {
        {"risk", [&] { return prompter.confirmRisk(kQuestion); }, QMessageBox::Warning},
        {"question", [&] { return prompter.confirm(kQuestion); }, QMessageBox::Question},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QMessageBox::Icon shown = QMessageBox::NoIcon;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = box->icon();
            box->button(QMessageBox::Yes)->click();
        });
        EXPECT_TRUE(c.ask());
        EXPECT_EQ(shown, c.icon);
    }
}

// Every push button a user can reach, on every tab, in the footer and in the communication window.
TEST(DesktopKeyboard, EnterPressesTheFocusedButton) {
    AppRig rig;
    activate(rig.main);
    QList<QPushButton*> buttons;
    for (int i = 0; i < tabs(rig)->count(); ++i)
        buttons += tabs(rig)->widget(i)->findChildren<QPushButton*>();
    buttons +=
        rig.main.findChild<QWidget*>(QStringLiteral("Main_Footer_Panel"))->findChildren<QPushButton*>();
    buttons += rig.main.communicationWindow()->findChildren<QPushButton*>();
    int pressed = 0;
    for (QPushButton* button : buttons) {
        if (!button->isEnabled() || button->isHidden())
            continue;
        SCOPED_TRACE(button->objectName().toStdString());
        for (int i = 0; i < tabs(rig)->count(); ++i) {
            if (tabs(rig)->widget(i)->isAncestorOf(button))
                tabs(rig)->setCurrentIndex(i);
        }
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            if (!button->isEnabled())
                continue;  // Remove after the last network went
            QSignalSpy clicked(button, &QPushButton::clicked);
            button->setFocus();
            QTest::keyClick(button, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            EXPECT_EQ(clicked.size(), 1) << key;
        }
        ++pressed;
    }
    EXPECT_GE(pressed, 15);
    // And it does what a click does.
    tabs(rig)->setCurrentIndex(rig.main.fmPageStation);
    rig.prompter.questions.clear();
    QTest::keyClick(rig.find<QPushButton>(QStringLiteral("Stn_restart_button")), Qt::Key_Return);
    EXPECT_EQ(rig.prompter.questions, QStringList{kQuestion});
}

TEST(DesktopKeyboard, FocusReturnsToTheControlThatStartedTheOperation) {
    const struct {
        const char* name;
        int tab;  // -1: the footer
        const char* button;
        std::function<void(AppRig&)> setup;
    } cases[] = {
        {"read the station", -1, "Main_ReadAll_Button", [](AppRig&) {}},
        {"restart answered Yes", 0, "Stn_restart_button", [](AppRig& rig) { rig.prompter.answers = {true}; }},
        {"restart answered No", 0, "Stn_restart_button", [](AppRig& rig) { rig.prompter.answers = {false}; }},
        {"program refused", 3, "Nwk_Program_Button", [](AppRig&) {}},
        {"program", 3, "Nwk_Program_Button", [](AppRig& rig) { ASSERT_TRUE(rig.main.ReadChargeStation()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppRig rig;
        activate(rig.main);
        c.setup(rig);
        if (c.tab >= 0)
            tabs(rig)->setCurrentIndex(c.tab);
        auto* button = rig.find<QPushButton>(QString::fromLatin1(c.button));
        ASSERT_NE(button, nullptr);
        button->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), button);
        QTest::keyClick(button, Qt::Key_Return);
        rig.rt.advance(0);
        EXPECT_FALSE(rig.main.busy());
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), button);
    }
}

TEST(DesktopKeyboard, FooterAndPageButtonsHaveDistinctMnemonics) {
    AppRig rig;
    QStringList footer;
    for (auto* b :
         rig.main.findChild<QWidget*>(QStringLiteral("Main_Footer_Panel"))->findChildren<QPushButton*>())
        footer << b->text();
    ASSERT_EQ(footer.size(), 5);
    for (int i = 0; i < tabs(rig)->count(); ++i) {
        SCOPED_TRACE(tabs(rig)->tabText(i).toStdString());
        QStringList captions = footer;
        for (auto* b : tabs(rig)->widget(i)->findChildren<QAbstractButton*>()) {
            // A caption without a letter ("...") has nothing to underline; a button on a hidden panel none to
            // reach.
            if (b->isVisibleTo(tabs(rig)->widget(i)) &&
                b->text().contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
                captions << b->text();
        }
        QSet<QKeySequence> keys;
        for (const QString& caption : captions) {
            const QKeySequence key = QKeySequence::mnemonic(caption);
            EXPECT_FALSE(key.isEmpty()) << caption.toStdString();
            EXPECT_FALSE(keys.contains(key))
                << caption.toStdString() << " repeats " << key.toString().toStdString();
            keys << key;
        }
    }
}

TEST(DesktopKeyboard, FocusFrameShowsOnTheFooterButtons) {
    AppRig rig;
    activate(rig.main);
    auto* button = rig.find<QPushButton>(QStringLiteral("Main_ShowComm_Button"));
    auto* other = rig.find<QPushButton>(QStringLiteral("Main_ReadAll_Button"));
    other->setFocus();
    const QImage unfocused = button->grab().toImage();
    button->setFocus();
    ASSERT_TRUE(button->hasFocus());
    const QImage focused = button->grab().toImage();
    ASSERT_EQ(focused.size(), unfocused.size());
    // A dotted frame inside the button's face, in its text colour: every other pixel of its outline darkens.
    int darkened = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            if (qGray(unfocused.pixel(x, y)) - qGray(focused.pixel(x, y)) > 100)
                ++darkened;
        }
    }
    EXPECT_GT(darkened, (focused.width() + focused.height()) / 2);
}

TEST(DesktopStationPage, IdentityAndModelLookReadOnlyBeforeAndAfterARead) {
    AppRig rig;
    tabs(rig)->setCurrentIndex(rig.main.fmPageStation);
    rig.main.show();
    QApplication::processEvents();
    auto* identity = rig.find<QLineEdit>(QStringLiteral("Stn_Identity_Edit"));
    auto* model = rig.find<QLineEdit>(QStringLiteral("Stn_Model_Edit"));
    // The colour painted at the right end of the edit, where no text reaches.
    auto background = [](QLineEdit* edit) {
        const QImage image = edit->grab().toImage();
        return QColor(image.pixel(image.width() - 4, image.height() / 2));
    };
    for (QLineEdit* edit : {identity, model}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        EXPECT_FALSE(edit->isEnabled());  // nothing to type into
        EXPECT_EQ(background(edit), kReadOnlyColor);
    }
    ASSERT_TRUE(rig.main.ReadChargeStation());
    for (QLineEdit* edit : {identity, model}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        EXPECT_EQ(background(edit), kReadOnlyColor);
        EXPECT_EQ(edit->palette().color(QPalette::Disabled, QPalette::Text),
                  edit->palette().color(QPalette::Active, QPalette::Text));
    }
    // A model that differs from the station's (a configuration file's) is still marked.
    model->setText(QStringLiteral("Other"));
    EXPECT_EQ(background(model), kChangedColor);
    model->setText(rig.main.FormStation()->model().memData().ReadString(QStringLiteral("Station"),
                                                                        QStringLiteral("Model"), QString()));
    EXPECT_EQ(background(model), kReadOnlyColor);
}

}  // namespace
}  // namespace sd
