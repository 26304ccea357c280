#include "pages/Page.h"

#include "link/Communicatie.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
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
    bar_->setValue(std::clamp(value, bar_->minimum(), bar_->maximum()));
}

BusyScope::BusyScope(PageContext& ctx) : ctx_(ctx) {
    ctx_.main.ResetAll();
}

BusyScope::~BusyScope() {
    ctx_.com.setComProgressBar(nullptr);
    ctx_.main.StopAction();
}

QProgressBar* makeProgressBar(QWidget* parent, const QString& objectName) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(objectName);
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #bcbcbc; background: white; }"
                                      "QProgressBar::chunk { background-color: %1; }")
                           .arg(kChangedColor.name()));
    return bar;
}

void setEditColor(QWidget* control, const QColor& color) {
    QPalette p = control->palette();
    p.setColor(QPalette::Base, color.isValid() ? color : QPalette().color(QPalette::Base));
    control->setPalette(p);
    control->setAutoFillBackground(color.isValid());
}

QColor editColor(const QWidget* control) {
    return control->palette().color(QPalette::Base);
}

TFormPage::TFormPage(PageContext& ctx, const QString& caption, const QString& prefix, QWidget* parent)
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
    scrollBox_->setWidgetResizable(false);
    content_ = new QWidget;
    content_->setObjectName(prefix + QStringLiteral("_Content"));
    content_->setAutoFillBackground(true);
    content_->setPalette(p);
    scrollBox_->setWidget(content_);
    layout->addWidget(scrollBox_);
}

void TFormPage::setButtonsEnabled(bool enabled) {
    for (auto* button : content_->findChildren<QPushButton*>()) {
        QWidget* parent = button->parentWidget();
        if (parent == content_ || (qobject_cast<QFrame*>(parent) && parent->parentWidget() == content_))
            button->setEnabled(enabled);
    }
}

void TFormPage::StartAction() {
    setButtonsEnabled(false);
}
void TFormPage::StopAction() {
    setButtonsEnabled(true);
}

void TFormPage::ResetColor() {
    for (auto* edit : content_->findChildren<QLineEdit*>())
        setEditColor(edit, QColor());
    for (auto* combo : content_->findChildren<QComboBox*>())
        setEditColor(combo, QColor());
}

void TFormPage::trackChange(QWidget* control, const QString& text, const QString& storedValue) {
    setEditColor(control, read_ && text != storedValue ? kChangedColor : QColor());
}

QLabel* TFormPage::addInfoLabel(const QString& objectName, const QRect& geometry) {
    auto* label = new QLabel(content_);
    label->setObjectName(objectName);
    label->setGeometry(geometry);
    label->hide();
    return label;
}

QProgressBar* TFormPage::addProgressBar(const QString& objectName, const QRect& geometry) {
    QProgressBar* bar = makeProgressBar(content_, objectName);
    bar->setGeometry(geometry);
    return bar;
}

QList<QProgressBar*> TFormPage::progressBars() const {
    return content_->findChildren<QProgressBar*>();
}

}  // namespace sd
