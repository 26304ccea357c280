// What every page shares: the highlight colours, the locking of its buttons while a transfer runs, a flow's
// status painted into its label and bar, the services of the main window it reaches, and the way a page is
// built: a column of rows and panels in Qt layouts inside the page's scroll box. A page shows its model
// (src/station); the store, the rules and the flows are the model's.
#pragma once

#include "link/Progress.h"
#include "platform/IniDocument.h"
#include "station/Flow.h"
#include "station/StationContext.h"

#include <QColor>
#include <QWidget>

#include <initializer_list>

class QBoxLayout;
class QFormLayout;
class QFrame;
class QLabel;
class QLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace sd {

// TColor 15845450: a value that differs from what was last read from the station; also the bar colour.
inline const QColor kChangedColor(74, 200, 241);
// TColor 10526975: a value that failed validation.
inline const QColor kInvalidColor(255, 160, 160);
// A value the station holds erased (not programmed): the editor shows the page's default in this colour.
inline const QColor kNotProgrammedColor(255, 240, 170);
// The normal colour of an edit that shows a value the user cannot change here.
inline const QColor kReadOnlyColor(240, 240, 240);

// The page's panels and lines take its width minus 20; a panel's progress bars take the panel's width
// minus 20.
constexpr int kPageMargin = 10;
constexpr int kPanelMargin = 10;

// A QProgressBar lent to the station link for the length of a transfer.
class WidgetProgress : public ProgressBar {
  public:
    explicit WidgetProgress(QProgressBar* bar) : bar_(bar) {}
    int maximum() const override;
    void setMaximum(int value) override;
    int position() const override;
    void setPosition(int value) override;

  private:
    QProgressBar* bar_;
};

// A flow's status and progress painted into a page's info label (when it has one) and bar.
class WidgetObserver : public FlowObserver {
  public:
    WidgetObserver(QProgressBar* bar, QLabel* info) : bar_(bar), info_(info) {}
    int maximum() const override { return bar_.maximum(); }
    void setMaximum(int value) override;
    int position() const override { return bar_.position(); }
    void setPosition(int value) override { bar_.setPosition(value); }
    void status(const QString& text) override;

  private:
    WidgetProgress bar_;
    QLabel* info_;
};

// A smooth progress bar in the highlight colour.
QProgressBar* makeProgressBar(QWidget* parent, const QString& objectName);
// A push button that Enter presses when it has the focus, as Space does; "&" in the text marks its mnemonic.
QPushButton* makeButton(QWidget* parent, const QString& objectName, const QString& text);
// A horizontal line between panels.
QFrame* makeSeparator(QWidget* parent);
// Label/editor rows: captions at the left, editors beside them, the hint on both. Editors with a fixed
// width keep it; the others take what the row leaves.
QFormLayout* makeForm();
// Controls `beside` the editor share its row; a null label name leaves the label unnamed. The label is the
// editor's buddy and gives it its accessible name.
QLabel* addFormRow(QFormLayout* form, const QString& labelName, const QString& caption, QWidget* editor,
                   const QString& hint, std::initializer_list<QWidget*> beside = {});
// A row of widgets from the left; a null entry is a stretch.
QBoxLayout* makeRow(std::initializer_list<QWidget*> widgets, int spacing = -1);
// Sets the base colour of an edit control; an invalid QColor restores its normal colour (the window colour,
// or the read-only colour for an edit marked with setReadOnlyLook).
void setEditColor(QWidget* control, const QColor& color);
QColor editColor(const QWidget* control);
// The edit shows a value that is not edited here: the same read-only look before and after a read, its text
// readable, and no focus or typing.
void setReadOnlyLook(QLineEdit* edit);

class TFormPage : public QWidget {
    Q_OBJECT
  public:
    // `prefix` names the scroll box ("Stn" → "Stn_ScrollBox").
    TFormPage(StationContext& ctx, const QString& caption, const QString& prefix, QWidget* parent = nullptr);

    // Set while one of the page's combo boxes has the focus: the mouse wheel then belongs to the combo box.
    bool disableScroll() const { return disableScroll_; }
    QScrollArea* scrollBox() const { return scrollBox_; }
    // The widget inside the scroll box that holds the page's controls and panels.
    QWidget* content() const { return content_; }

    // Disable / enable every push button of the page.
    virtual void StartAction();
    virtual void StopAction();
    // Every edit control back to the window colour.
    void ResetColor();

    // The page's status controls that the main window's ResetAll resets (null where the page has none).
    virtual QLabel* infoLabel() const { return nullptr; }
    // Shows the text in the page's info label.
    void showInfo(const QString& text);
    virtual QList<QProgressBar*> progressBars() const;

  protected:
    // A click on the page outside its controls gives the scroll box the focus (and the wheel with it).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void setButtonsEnabled(bool enabled);
    // The page is built as one column inside the scroll box, kPageMargin from its edges: rows and panels one
    // under the other, the height that is left stays empty below them. The scroll box gives the column the
    // viewport's width (less the vertical scroll bar while it shows) and scrolls when the column's minimum
    // size does not fit. A rule no layout can express (a grid's column widths) belongs in that widget's
    // resizeEvent, which a page hidden during a resize receives when it is shown.
    void addToColumn(QWidget* widget);
    void addToColumn(QLayout* layout);
    // A panel of the column with its own layout, kPanelMargin inside its edges.
    QFrame* addPanel(const QString& objectName, QLayout* layout);
    // The page's own status controls: an info label hidden until an operation runs, and a progress bar.
    QLabel* makeInfoLabel(QWidget* parent, const QString& objectName);
    QProgressBar* makeStatusBar(QWidget* parent, const QString& objectName);
    // The status strip of a page that has nothing else yet: its info label above its progress bar.
    void addStatusRows(QLabel* info, QProgressBar* bar);

    StationContext& ctx_;
    bool disableScroll_ = false;
    QScrollArea* scrollBox_;
    QWidget* content_;
    QVBoxLayout* column_;
};

}  // namespace sd
