/*
 * Builds what every page shares: adapters that let the station link and flows drive a
 * QProgressBar, factories for buttons, forms, rows and bars, the marking of edits by their base
 * colour, and the TFormPage base with its scroll box and column. The base constructor gives the
 * content widget a column that ends in a stretch, and addToColumn inserts before that stretch so
 * that rows stack from the top. setEditColor keeps a mark in the palette's Base colour and, for
 * combo boxes, installs one shared painter that draws that colour. setReadOnlyLook stores a
 * property that setEditColor reads to choose the normal colour.
 */
#include "pages/Page.h"

#include "link/Communicatie.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStylePainter>
#include <QVBoxLayout>

namespace sd {

int WidgetProgress::maximum() const {
    return bar_->maximum();
}
void WidgetProgress::setMaximum(int value) {
    bar_->setMaximum(value);
}
int WidgetProgress::position() const {
    return bar_->value();
}
void WidgetProgress::setPosition(int value) {
    // A position from the link outside the range is clamped, because QProgressBar ignores such a
    // value instead of pinning it at the end.
    bar_->setValue(std::clamp(value, bar_->minimum(), bar_->maximum()));
}

void WidgetObserver::setMaximum(int value) {
    bar_.setMaximum(value);
}

void WidgetObserver::status(const QString& text) {
    if (!info_)
        return;
    info_->setText(text);
    info_->show();
}

QProgressBar* makeProgressBar(QWidget* parent, const QString& objectName) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(objectName);
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setValue(0);
    // The chunk takes the highlight colour, so a bar's fill matches a changed value.
    bar->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #bcbcbc; background: white; }"
                                      "QProgressBar::chunk { background-color: %1; }")
                           .arg(kChangedColor.name()));
    return bar;
}

namespace {
// Dynamic property set by setReadOnlyLook and read by setEditColor.
constexpr char kReadOnlyProperty[] = "sdReadOnlyLook";

// A combo box that lists choices paints its field as a button, which takes no base colour: a marked one
// gets its field filled in the colour, as a text editor shows it, with the arrow and the frame left alone.
class ComboMarkPainter : public QObject {
  public:
    using QObject::QObject;
    static ComboMarkPainter& instance() {
        // One painter serves every marked combo box and lives until the program exits.
        static ComboMarkPainter painter;
        return painter;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QComboBox*>(watched);
        // Only non-editable boxes with autoFillBackground are painted here; setEditColor turns
        // that on only while a colour or the read-only look applies, so an unmarked box paints as
        // usual.
        if (!box || event->type() != QEvent::Paint || box->isEditable() || !box->autoFillBackground())
            return false;
        QStylePainter painter(box);
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = false;
        option.frame = true;
        option.currentText = box->currentText();
        option.currentIcon = box->itemIcon(box->currentIndex());
        option.iconSize = box->iconSize();
        if (box->hasFocus())
            option.state |= QStyle::State_HasFocus;
        // The whole control is drawn first, then only the edit field is filled with Base and the
        // label drawn over it, so the arrow and the frame keep the style's look.
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        painter.fillRect(field, box->palette().color(QPalette::Base));
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        // True stops the box's own paint event, which would otherwise paint over the fill.
        return true;
    }
};
}  // namespace

QPushButton* makeButton(QWidget* parent, const QString& objectName, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    // Outside a dialog a push button answers only Space; a desktop user expects Enter to work as well.
    button->setAutoDefault(true);
    return button;
}

QFrame* makeSeparator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QFormLayout* makeForm() {
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    return form;
}

QLabel* addFormRow(QFormLayout* form, const QString& labelName, const QString& caption, QWidget* editor,
                   const QString& hint, std::initializer_list<QWidget*> beside) {
    auto* label = new QLabel(caption);
    if (!labelName.isEmpty())
        label->setObjectName(labelName);
    label->setToolTip(hint);
    label->setBuddy(editor);
    // A screen reader names the editor by its label: the caption without its colon.
    QString name = caption;
    // Example: "&Port:" becomes "Port" once the mnemonic sign and the trailing colon are removed.
    name.remove(QLatin1Char('&'));
    // A loop, so that a caption ending in ": " loses both characters.
    while (name.endsWith(QLatin1Char(':')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    editor->setAccessibleName(name);
    editor->setToolTip(hint);
    if (beside.size() == 0) {
        form->addRow(label, editor);
        return label;
    }
    // The editor leads the row and a final stretch keeps the controls beside it close to it.
    QBoxLayout* row = makeRow({editor});
    for (QWidget* w : beside)
        row->addWidget(w);
    row->addStretch(1);
    form->addRow(label, row);
    return label;
}

QBoxLayout* makeRow(std::initializer_list<QWidget*> widgets, int spacing) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0)
        row->setSpacing(spacing);
    for (QWidget* w : widgets) {
        if (w)
            row->addWidget(w);
        else
            row->addStretch(1);
    }
    return row;
}

void setEditColor(QWidget* control, const QColor& color) {
    const bool readOnly = control->property(kReadOnlyProperty).toBool();
    // The normal colour is the application palette's Base, or the read-only grey once
    // setReadOnlyLook has set the property.
    const QColor normal = readOnly ? kReadOnlyColor : QPalette().color(QPalette::Base);
    QPalette p = control->palette();
    // Every colour group: a disabled edit is painted with the same colours as an enabled one.
    p.setColor(QPalette::Base, color.isValid() ? color : normal);
    control->setPalette(p);
    // Turned off again for an unmarked, editable-looking control, which is also what makes
    // ComboMarkPainter leave the box alone.
    control->setAutoFillBackground(color.isValid() || readOnly);
    // Repeated calls install the same filter object, which Qt does not add a second time.
    if (qobject_cast<QComboBox*>(control))
        control->installEventFilter(&ComboMarkPainter::instance());
}

QColor editColor(const QWidget* control) {
    // Reads the group the control is painted with, which setEditColor fills in every group.
    return control->palette().color(control->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                    QPalette::Base);
}

void setReadOnlyLook(QLineEdit* edit) {
    edit->setProperty(kReadOnlyProperty, true);
    // Disabling gives no focus or typing; the next step keeps the text readable despite it.
    edit->setEnabled(false);
    QPalette p = edit->palette();
    // The disabled text colour is copied from the active one, so the value does not look greyed
    // out.
    p.setColor(QPalette::Disabled, QPalette::Text, p.color(QPalette::Active, QPalette::Text));
    edit->setPalette(p);
    // Must follow setting the property, so that the read-only grey is chosen as the normal colour.
    setEditColor(edit, QColor());
}

TFormPage::TFormPage(StationContext& ctx, const QString& caption, const QString& prefix, QWidget* parent)
    : QWidget(parent), ctx_(ctx) {
    setWindowTitle(caption);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scrollBox_ = new QScrollArea(this);
    scrollBox_->setObjectName(prefix + QStringLiteral("_ScrollBox"));
    scrollBox_->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's size; below its minimum size the scroll bars take over.
    scrollBox_->setWidgetResizable(true);
    content_ = new QWidget;
    content_->setObjectName(prefix + QStringLiteral("_Content"));
    content_->setAutoFillBackground(true);
    content_->setPalette(p);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    // The stretch stays the column's last item and takes the height left below the rows.
    column_->addStretch(1);
    scrollBox_->setWidget(content_);
    layout->addWidget(scrollBox_);
    // The page filters its own content widget for clicks on empty space.
    content_->installEventFilter(this);
}

bool TFormPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::MouseButtonPress)
        scrollBox_->setFocus(Qt::MouseFocusReason);
    return QWidget::eventFilter(watched, event);
}

void TFormPage::addToColumn(QWidget* widget) {
    // count() - 1 is the index of the closing stretch, so the new widget goes just above it.
    column_->insertWidget(column_->count() - 1, widget);
}

void TFormPage::addToColumn(QLayout* layout) {
    column_->insertLayout(column_->count() - 1, layout);
}

QFrame* TFormPage::addPanel(const QString& objectName, QLayout* layout) {
    auto* panel = new QFrame(content_);
    panel->setObjectName(objectName);
    layout->setContentsMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin);
    panel->setLayout(layout);
    addToColumn(panel);
    return panel;
}

void TFormPage::setButtonsEnabled(bool enabled) {
    // Every push button under the content widget, those inside panels included.
    for (auto* button : content_->findChildren<QPushButton*>())
        button->setEnabled(enabled);
}

void TFormPage::StartAction() {
    setButtonsEnabled(false);
}
void TFormPage::StopAction() {
    setButtonsEnabled(true);
}

void TFormPage::showInfo(const QString& text) {
    if (QLabel* label = infoLabel()) {
        label->setText(text);
        label->show();
    }
}

void TFormPage::ResetColor() {
    // An invalid colour restores each control's normal colour, read-only grey included.
    for (auto* edit : content_->findChildren<QLineEdit*>())
        setEditColor(edit, QColor());
    for (auto* combo : content_->findChildren<QComboBox*>())
        setEditColor(combo, QColor());
}

QLabel* TFormPage::makeInfoLabel(QWidget* parent, const QString& objectName) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->hide();
    return label;
}

QProgressBar* TFormPage::makeStatusBar(QWidget* parent, const QString& objectName) {
    QProgressBar* bar = makeProgressBar(parent, objectName);
    bar->setFixedHeight(16);
    return bar;
}

void TFormPage::addStatusRows(QLabel* info, QProgressBar* bar) {
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(kPanelMargin, 0, kPanelMargin, 0);
    if (info) {
        // The row keeps its height while the label is hidden, so the bar does not jump when it shows.
        info->setMinimumHeight(22);
        QSizePolicy keep = info->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        info->setSizePolicy(keep);
        rows->addWidget(info);
    }
    rows->addWidget(bar);
    addToColumn(rows);
}

QList<QProgressBar*> TFormPage::progressBars() const {
    // Every progress bar under the content widget; a page with a single bar can override this to
    // return just that one.
    return content_->findChildren<QProgressBar*>();
}

}  // namespace sd
