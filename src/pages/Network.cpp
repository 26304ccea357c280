/*
 * The network page: a form that mirrors the network line a NetworkModel currently shows and hands
 * the user's edits and button presses to that model. The constructor builds a chooser row, a
 * settings panel of field editors and buttons, the Program and Default actions and a progress bar,
 * then wires controls to the model and the model's signals back to showValues, showChoices and
 * showSelection. While showValues writes model data into the controls, showing_ is set, so the
 * change handlers do not feed those values back into the model. Editor colours come from three
 * places: onChanged marks changed fields, markInvalid marks fields the model rejects, and
 * eventFilter resets or re-marks an editor when it loses the focus.
 */
#include "pages/Network.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace sd {

namespace {

// Placeholder the network combo box shows while it has no current item, for example after
// showChoices sets an index of -1.
const QString kSelectANetwork = QStringLiteral("select a network");
// Every field in form order; the constructor hides the form row of each one
// NetworkModel::shownOnPage refuses.
constexpr network::Field kFields[] = {network::Field::Name, network::Field::ApnName,   network::Field::User,
                                      network::Field::Pass, network::Field::PortModem, network::Field::Ocpp,
                                      network::Field::Url};

// Widths of the controls that do not stretch with the page.
constexpr int kBrowseButtonWidth = 28;
constexpr int kChooserRightInset = 6;
constexpr int kLoginEditWidth = 240;
constexpr int kPortEditWidth = 80;
constexpr int kOcppComboWidth = 120;
constexpr int kButtonWidth = 64;
constexpr int kRowButtonSpacing = 6;
constexpr int kDefaultButtonGap = 10;
constexpr int kInfoLabelGap = 6;

}  // namespace

// Builds the layout top to bottom (chooser, settings panel, action row, progress bar, spacer),
// then connects signals, and ends by filling the controls from the model.
TFormNetwork::TFormNetwork(StationContext& ctx, NetworkModel& model, QWidget* parent)
    : TFormPage(ctx, QStringLiteral("Network"), QStringLiteral("Nwk"), parent), model_(model) {
    setMinimumSize(736, 218);
    QWidget* c = content();
    auto* select = new QLabel(QStringLiteral("Select a network"), c);
    Nwk_Network_ComboBox = new QComboBox(c);
    Nwk_Network_ComboBox->setObjectName(QStringLiteral("Nwk_Network_ComboBox"));
    Nwk_Network_ComboBox->setPlaceholderText(kSelectANetwork);
    Nwk_Network_ComboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Nwk_browse_button = makeButton(c, QStringLiteral("Nwk_browse_button"), QStringLiteral("..."));
    Nwk_browse_button->setFixedWidth(kBrowseButtonWidth);
    select->setBuddy(Nwk_Network_ComboBox);
    auto* chooser = new QVBoxLayout;
    chooser->setContentsMargins(kPanelMargin, 0, kChooserRightInset, 0);
    chooser->addWidget(select);
    chooser->addLayout(makeRow({Nwk_Network_ComboBox, Nwk_browse_button}, kChooserRightInset));
    addToColumn(chooser);

    auto* settings = new QVBoxLayout;
    Nwk_panel_networksettings = addPanel(QStringLiteral("Nwk_panel_networksettings"), settings);
    Nwk_panel_networksettings->setFrameShape(QFrame::StyledPanel);
    QWidget* panel = Nwk_panel_networksettings;
    QFormLayout* form = makeForm();
    settings->addLayout(form);
    auto addRow = [&](const QString& caption, QWidget* editor, const QString& hint,
                      std::initializer_list<QWidget*> beside = {}) {
        return addFormRow(form, QString(), caption, editor, hint, beside);
    };
    // No maximum length: it would cut a value put into the editor, so its length is validated instead.
    auto edit = [](const QString& name) {
        auto* e = new QLineEdit;
        e->setObjectName(name);
        return e;
    };
    const QString loginHint = QStringLiteral("Optional, if a login is required for the network");
    Nwk_Name_Edit = edit(QStringLiteral("Nwk_Name_Edit"));
    addRow(QStringLiteral("Name:"), Nwk_Name_Edit, QStringLiteral("Name of the network"));
    Nwk_APNName_Edit = edit(QStringLiteral("Nwk_APNName_Edit"));
    addRow(QStringLiteral("APN Name:"), Nwk_APNName_Edit,
           QStringLiteral("Gateway between the ChargePoint and the backoffice"));
    Nwk_APNUser_Edit = edit(QStringLiteral("Nwk_APNUser_Edit"));
    // Created hidden; showValues still keeps its check state in step with the model's
    // userAdjustable.
    Nwk_APNUser_CheckBox = new QCheckBox(QStringLiteral("Adjustable"), panel);
    Nwk_APNUser_CheckBox->setObjectName(QStringLiteral("Nwk_APNUser_CheckBox"));
    Nwk_APNUser_CheckBox->hide();
    Nwk_APNUser_Edit->setFixedWidth(kLoginEditWidth);
    addRow(QStringLiteral("APN User:"), Nwk_APNUser_Edit, loginHint, {Nwk_APNUser_CheckBox});
    Nwk_APNPass_Edit = edit(QStringLiteral("Nwk_APNPass_Edit"));
    // The password is a secret: masked unless the user asks to see it.
    Nwk_APNPass_Edit->setEchoMode(QLineEdit::Password);
    Nwk_APNPass_Edit->setFixedWidth(kLoginEditWidth);
    Nwk_APNPass_Reveal = new QToolButton(panel);
    Nwk_APNPass_Reveal->setObjectName(QStringLiteral("Nwk_APNPass_Reveal"));
    Nwk_APNPass_Reveal->setText(QStringLiteral("S&how"));
    Nwk_APNPass_Reveal->setCheckable(true);
    Nwk_APNPass_Reveal->setToolTip(QStringLiteral("Show the password"));
    // Both captions use H as the mnemonic, so the same Alt shortcut toggles the password between
    // shown and masked.
    connect(Nwk_APNPass_Reveal, &QToolButton::toggled, this, [this](bool shown) {
        Nwk_APNPass_Edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        Nwk_APNPass_Reveal->setText(shown ? QStringLiteral("&Hide") : QStringLiteral("S&how"));
    });
    Nwk_APNPass_CheckBox = new QCheckBox(QStringLiteral("Adjustable"), panel);
    Nwk_APNPass_CheckBox->setObjectName(QStringLiteral("Nwk_APNPass_CheckBox"));
    Nwk_APNPass_CheckBox->hide();
    addRow(QStringLiteral("APN Password:"), Nwk_APNPass_Edit, loginHint,
           {Nwk_APNPass_Reveal, Nwk_APNPass_CheckBox});
    Nwk_ServerPortModem_Edit = edit(QStringLiteral("Nwk_ServerPortModem_Edit"));
    // Only text forming an integer from 0 to 99999 can be typed, so the port has at most five
    // digits.
    Nwk_ServerPortModem_Edit->setValidator(new QIntValidator(0, 99999, Nwk_ServerPortModem_Edit));
    Nwk_ServerPortModem_Edit->setFixedWidth(kPortEditWidth);
    addRow(QStringLiteral("Port On Modem:"), Nwk_ServerPortModem_Edit,
           QStringLiteral("Port to acces the network"));
    Nwk_ServerOCPP_ComboBox = new QComboBox;
    Nwk_ServerOCPP_ComboBox->setObjectName(QStringLiteral("Nwk_ServerOCPP_ComboBox"));
    // The items must be exactly model_.ocppVersions(): showValues selects the index of the shown
    // version in that same list.
    Nwk_ServerOCPP_ComboBox->addItems(model_.ocppVersions());
    Nwk_ServerOCPP_ComboBox->setFixedWidth(kOcppComboWidth);
    addRow(QStringLiteral("OCPP Version:"), Nwk_ServerOCPP_ComboBox,
           QStringLiteral("OCPP version of the ChargeStation"));
    // The URL editor is created and assigned inside the call, so it exists before the visibility
    // loop and editorOf use it.
    addRow(QStringLiteral("Server URL:"), Nwk_ServerURL_Edit = edit(QStringLiteral("Nwk_ServerURL_Edit")),
           QStringLiteral("URL of the backoffice"));
    // Hidden rows take no room: the URL row moves up into the place of the port row.
    for (network::Field field : kFields) {
        if (!NetworkModel::shownOnPage(field))
            form->setRowVisible(editorOf(field), false);
    }
    // Like makeButton, but with a minimum width so short captions do not shrink the buttons.
    auto button = [](QWidget* parent, const QString& name, const QString& text) {
        QPushButton* b = makeButton(parent, name, text);
        b->setMinimumWidth(kButtonWidth);
        return b;
    };
    Nwk_New_Button = button(panel, QStringLiteral("Nwk_New_Button"), QStringLiteral("&New"));
    Nwk_Add_Button = button(panel, QStringLiteral("Nwk_Add_Button"), QStringLiteral("&Add"));
    Nwk_Adjust_Button = button(panel, QStringLiteral("Nwk_Adjust_Button"), QStringLiteral("Ad&just"));
    Nwk_Remove_Button = button(panel, QStringLiteral("Nwk_Remove_Button"), QStringLiteral("Re&move"));
    Nwk_Clear_Button = button(panel, QStringLiteral("Nwk_Clear_Button"), QStringLiteral("C&lear"));
    settings->addLayout(makeRow(
        {nullptr, Nwk_New_Button, Nwk_Add_Button, Nwk_Adjust_Button, Nwk_Remove_Button, Nwk_Clear_Button},
        kRowButtonSpacing));

    // Created on the page content, not the settings panel, so they sit below it in the action row.
    Nwk_Program_Button = button(c, QStringLiteral("Nwk_Program_Button"), QStringLiteral("&Program"));
    Nwk_Default_Button = button(c, QStringLiteral("Nwk_Default_Button"), QStringLiteral("D&efault"));
    nwk_Info_Label = makeInfoLabel(c, QStringLiteral("nwk_Info_Label"));
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(kPanelMargin, 0, 0, 0);
    actions->setSpacing(0);
    actions->addWidget(Nwk_Program_Button);
    actions->addSpacing(kDefaultButtonGap);
    actions->addWidget(Nwk_Default_Button);
    actions->addSpacing(kInfoLabelGap);
    actions->addWidget(nwk_Info_Label);
    actions->addStretch(1);
    addToColumn(actions);
    Nwk_ProgressBar = makeStatusBar(c, QStringLiteral("Nwk_ProgressBar"));
    auto* bar = new QVBoxLayout;
    bar->setContentsMargins(kPanelMargin, 0, kPanelMargin, 0);
    bar->addWidget(Nwk_ProgressBar);
    addToColumn(bar);
    Nwk_Spacer_Panel = new QFrame(c);
    Nwk_Spacer_Panel->setObjectName(QStringLiteral("Nwk_Spacer_Panel"));
    Nwk_Spacer_Panel->setFixedHeight(4);
    addToColumn(Nwk_Spacer_Panel);

    // activated fires only on the user's choice, not on the setCurrentIndex calls in showChoices
    // and showSelection, so the model never reloads because of its own update.
    connect(Nwk_Network_ComboBox, &QComboBox::activated, this,
            [this](int index) { model_.LoadNetworkInfo(index); });
    connect(Nwk_browse_button, &QPushButton::clicked, this, [this] { model_.Browse(); });
    connect(Nwk_New_Button, &QPushButton::clicked, this, [this] { model_.New(); });
    connect(Nwk_Add_Button, &QPushButton::clicked, this, [this] { model_.Add(); });
    connect(Nwk_Adjust_Button, &QPushButton::clicked, this, [this] { model_.Adjust(); });
    connect(Nwk_Remove_Button, &QPushButton::clicked, this, [this] { model_.Remove(); });
    connect(Nwk_Clear_Button, &QPushButton::clicked, this, [this] { model_.Clear(); });
    connect(Nwk_Program_Button, &QPushButton::clicked, this, [this] { Program(); });
    connect(Nwk_Default_Button, &QPushButton::clicked, this, [this] { model_.Nwk_Default_Button_OnClick(); });
    // Each edit goes to the model first; the colours then follow what it reports.
    for (network::Field field : {network::Field::Name, network::Field::ApnName, network::Field::User,
                                 network::Field::Pass, network::Field::PortModem, network::Field::Url}) {
        auto* e = static_cast<QLineEdit*>(editorOf(field));
        connect(e, &QLineEdit::textChanged, this, [this, field](const QString& text) {
            // While showValues writes the model's values, the echoed textChanged must not go back
            // into the model as a user edit.
            if (!showing_)
                model_.setValue(field, text);
        });
    }
    // A combo box, so it is left out of the line edit loop above; currentText is empty when no
    // item is current.
    connect(Nwk_ServerOCPP_ComboBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!showing_)
            model_.setValue(network::Field::Ocpp, Nwk_ServerOCPP_ComboBox->currentText());
    });
    connect(Nwk_APNUser_CheckBox, &QCheckBox::toggled, this, [this](bool on) {
        if (!showing_)
            model_.setUserAdjustable(on);
    });
    connect(Nwk_APNPass_CheckBox, &QCheckBox::toggled, this, [this](bool on) {
        if (!showing_)
            model_.setPassAdjustable(on);
    });
    // Connected after the setValue handlers, and Qt calls slots in connection order, so
    // model_.changed() already sees the new text. The name editor is not listed, so it gets no
    // changed colour.
    for (QLineEdit* e :
         {Nwk_APNName_Edit, Nwk_APNUser_Edit, Nwk_APNPass_Edit, Nwk_ServerPortModem_Edit, Nwk_ServerURL_Edit})
        connect(e, &QLineEdit::textChanged, this, [this] { onChanged(); });
    // Same order as above: this slot runs after the one that stores the OCPP version.
    connect(Nwk_ServerOCPP_ComboBox, &QComboBox::currentIndexChanged, this, [this] { onChanged(); });
    // Typed characters from 128 on are discarded: the station's APN is plain ASCII.
    connect(Nwk_APNName_Edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        QString kept;
        for (QChar ch : text) {
            if (ch.unicode() < 128)
                kept += ch;
        }
        if (kept != text) {
            // Assumes the removed characters lay before the cursor. Example: typing into "ab" to
            // get "abé" leaves the cursor at 3; one character is dropped, so it goes back to 3 - 1
            // = 2, the end of "ab". std::max keeps it from going negative.
            const int cursor =
                Nwk_APNName_Edit->cursorPosition() - static_cast<int>(text.size() - kept.size());
            Nwk_APNName_Edit->setText(kept);
            Nwk_APNName_Edit->setCursorPosition(std::max(0, cursor));
        }
    });
    // The combo boxes are watched for focus changes, the line edits for losing focus; the APN user
    // and password editors are not listed, so eventFilter never recolours them.
    for (QWidget* w :
         {static_cast<QWidget*>(Nwk_Name_Edit), static_cast<QWidget*>(Nwk_APNName_Edit),
          static_cast<QWidget*>(Nwk_ServerPortModem_Edit), static_cast<QWidget*>(Nwk_ServerURL_Edit),
          static_cast<QWidget*>(Nwk_Network_ComboBox), static_cast<QWidget*>(Nwk_ServerOCPP_ComboBox)})
        w->installEventFilter(this);

    connect(&model_, &NetworkModel::valuesChanged, this, [this] { showValues(); });
    connect(&model_, &NetworkModel::listChanged, this, [this] { showChoices(); });
    connect(&model_, &NetworkModel::selectionChanged, this, [this] { showSelection(); });
    connect(&model_, &NetworkModel::invalidValues, this,
            [this](const std::vector<network::FieldProblem>& problems) { markInvalid(problems); });
    connect(&model_, &NetworkModel::stationVerified, this, [this] { ResetColor(); });
    // Hides the info label directly whenever the model clears its status.
    connect(&model_, &NetworkModel::statusCleared, nwk_Info_Label, &QLabel::hide);
    // The choices first, so the network combo box has its items and selection before the field
    // values are shown.
    showChoices();
    showValues();
}

// ---------------------------------------------------------------- the model into the controls

void TFormNetwork::showValues() {
    // A reference into the model, read field by field while showing_ is set.
    const network::NetworkLine& n = model_.shownNetwork();
    // Covers the check boxes too: setChecked fires toggled, whose handlers also check showing_.
    showing_ = true;
    const auto setText = [](QLineEdit* e, const QString& text) {
        // Only a different text: setting the same one would move the cursor of the editor being typed in.
        if (e->text() != text)
            e->setText(text);
    };
    setText(Nwk_Name_Edit, n.name);
    setText(Nwk_APNName_Edit, n.apnName);
    setText(Nwk_APNUser_Edit, n.user);
    Nwk_APNUser_CheckBox->setChecked(n.userAdjustable);
    setText(Nwk_APNPass_Edit, n.pass);
    Nwk_APNPass_CheckBox->setChecked(n.passAdjustable);
    setText(Nwk_ServerPortModem_Edit, n.portModem);
    // A version missing from the list gives index -1, which clears the selection; onChanged then
    // leaves the combo box uncoloured.
    Nwk_ServerOCPP_ComboBox->setCurrentIndex(static_cast<int>(model_.ocppVersions().indexOf(n.ocpp)));
    setText(Nwk_ServerURL_Edit, n.url);
    showing_ = false;
}

// Rebuilds the list from scratch and reselects the model's choice; neither step fires activated,
// so LoadNetworkInfo is not called. Remove is enabled only while the model holds at least one
// network.
void TFormNetwork::showChoices() {
    Nwk_Network_ComboBox->clear();
    Nwk_Network_ComboBox->addItems(model_.choices());
    Nwk_Network_ComboBox->setCurrentIndex(model_.selected());
    Nwk_Remove_Button->setEnabled(!model_.networks().isEmpty());
}

void TFormNetwork::showSelection() {
    Nwk_Network_ComboBox->setCurrentIndex(model_.selected());
}

// The observer shows the model's progress and messages in the bar and info label; the result is
// true only for Outcome::Complete.
bool TFormNetwork::Program() {
    WidgetObserver observer(Nwk_ProgressBar, nwk_Info_Label);
    return model_.program(observer) == Outcome::Complete;
}

// After the base class has stopped the action, reapplies the rule that Remove is enabled only
// while the model has networks.
void TFormNetwork::StopAction() {
    TFormPage::StopAction();
    Nwk_Remove_Button->setEnabled(!model_.networks().isEmpty());
}

// Url breaks out of the switch to the final return, so Url, and any value the cases do not list,
// maps to the URL editor.
QWidget* TFormNetwork::editorOf(network::Field field) const {
    switch (field) {
        case network::Field::Name:
            return Nwk_Name_Edit;
        case network::Field::ApnName:
            return Nwk_APNName_Edit;
        case network::Field::User:
            return Nwk_APNUser_Edit;
        case network::Field::Pass:
            return Nwk_APNPass_Edit;
        case network::Field::PortModem:
            return Nwk_ServerPortModem_Edit;
        case network::Field::Ocpp:
            return Nwk_ServerOCPP_ComboBox;
        case network::Field::Url:
            break;
    }
    return Nwk_ServerURL_Edit;
}

// Only adds the invalid colour; other editors keep theirs until onChanged, a focus change or
// ResetColor changes them.
void TFormNetwork::markInvalid(const std::vector<network::FieldProblem>& problems) {
    for (const auto& p : problems)
        setEditColor(editorOf(p.field), kInvalidColor);
}

// ---------------------------------------------------------------- editing rules

void TFormNetwork::onChanged() {
    // Name has no changed colour, and Ocpp is handled below because it is a combo box.
    const network::Field tracked[] = {network::Field::ApnName, network::Field::User, network::Field::Pass,
                                      network::Field::PortModem, network::Field::Url};
    for (network::Field field : tracked)
        setEditColor(editorOf(field), model_.changed(field) ? kChangedColor : QColor());
    // With no current OCPP item there is nothing to compare, so the combo box keeps its colour.
    if (Nwk_ServerOCPP_ComboBox->currentIndex() >= 0) {
        setEditColor(Nwk_ServerOCPP_ComboBox,
                     model_.changed(network::Field::Ocpp) ? kChangedColor : QColor());
    }
}

bool TFormNetwork::eventFilter(QObject* watched, QEvent* event) {
    // Tracks focus on the two combo boxes in disableScroll_: true on focus in, false on focus out.
    if (watched == Nwk_Network_ComboBox || watched == Nwk_ServerOCPP_ComboBox) {
        // While a combo box has the focus the mouse wheel is its own.
        if (event->type() == QEvent::FocusIn)
            disableScroll_ = true;
        else if (event->type() == QEvent::FocusOut)
            disableScroll_ = false;
    } else if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && event->type() == QEvent::FocusOut) {
        // The content the base class watches loses the focus too; only the editors are marked.
        if (editColor(edit) != kChangedColor)
            setEditColor(edit, QColor());
        // Only four line edits have this filter installed, so the fallback stands for the port
        // editor.
        const network::Field field = edit == Nwk_Name_Edit        ? network::Field::Name
                                     : edit == Nwk_APNName_Edit   ? network::Field::ApnName
                                     : edit == Nwk_ServerURL_Edit ? network::Field::Url
                                                                  : network::Field::PortModem;
        // Runs after the reset above, so a field the model still rejects turns invalid again, even
        // if it was marked as changed.
        if (!model_.editorProblem(field).isEmpty())
            setEditColor(edit, kInvalidColor);
    }
    // Every event is passed on to the base class; none is consumed here.
    return TFormPage::eventFilter(watched, event);
}

}  // namespace sd
