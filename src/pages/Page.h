// What every page shares: its data store and read flag, the highlight colours and change tracking, the
// locking of its buttons while a transfer runs, and the services of the main window it reaches.
#pragma once

#include "link/Progress.h"
#include "platform/IniDocument.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;

namespace sd {

class FileChooser;
class Prompter;
class Runtime;
class TComChargeStation;
class ToolSettings;

// TColor 15845450: a value that differs from what was last read from the station; also the bar colour.
inline const QColor kChangedColor(74, 200, 241);
// TColor 10526975: a value that failed validation.
inline const QColor kInvalidColor(255, 160, 160);

// The busy switching of the main window, as the pages call it.
class MainActions {
  public:
    virtual ~MainActions() = default;
    // Hides the status labels, zeroes the progress bars, then StartAction.
    virtual void ResetAll() = 0;
    virtual void StartAction() = 0;
    virtual void StopAction() = 0;
    // Hides the whole-station status text (the pages do when they start a file operation of their own).
    virtual void hideInfoLabel() {}
};

struct PageContext {
    TComChargeStation& com;
    Runtime& runtime;
    Prompter& prompter;
    FileChooser& files;
    ToolSettings& settings;
    MainActions& main;
};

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

// One user operation: ResetAll when it starts; on every way out (exceptions included) the link's progress bar
// is detached and StopAction enables the buttons again.
class BusyScope {
  public:
    explicit BusyScope(PageContext& ctx);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    PageContext& ctx_;
};

// A smooth progress bar in the highlight colour.
QProgressBar* makeProgressBar(QWidget* parent, const QString& objectName);
// Sets the base colour of an edit control; an invalid QColor restores the window colour.
void setEditColor(QWidget* control, const QColor& color);
QColor editColor(const QWidget* control);

class TFormPage : public QWidget {
    Q_OBJECT
  public:
    // `prefix` names the scroll box ("Stn" → "Stn_ScrollBox").
    TFormPage(PageContext& ctx, const QString& caption, const QString& prefix, QWidget* parent = nullptr);

    IniDocument& memData() { return memData_; }
    const IniDocument& memData() const { return memData_; }
    bool readFlag() const { return read_; }
    // Set while one of the page's combo boxes has the focus: the mouse wheel then belongs to the combo box.
    bool disableScroll() const { return disableScroll_; }
    void setReadFlag(bool read) { read_ = read; }
    QScrollArea* scrollBox() const { return scrollBox_; }
    // The widget inside the scroll box that holds the page's controls and panels.
    QWidget* content() const { return content_; }

    // Disable / enable every button that is a direct child of the scroll box's content or of one of its
    // panels.
    virtual void StartAction();
    virtual void StopAction();
    // Every edit control back to the window colour.
    void ResetColor();
    // The change rule: while the read flag is set, a text that differs from the stored value is marked.
    void trackChange(QWidget* control, const QString& text, const QString& storedValue);

    // The page's status controls that the main window's ResetAll resets (null where the page has none).
    virtual QLabel* infoLabel() const { return nullptr; }
    virtual QList<QProgressBar*> progressBars() const;

  protected:
    void setButtonsEnabled(bool enabled);
    // The page's own status controls: an info label hidden until an operation runs, and a progress bar.
    QLabel* addInfoLabel(const QString& objectName, const QRect& geometry);
    QProgressBar* addProgressBar(const QString& objectName, const QRect& geometry);

    PageContext& ctx_;
    IniDocument memData_;
    bool read_ = false;
    bool disableScroll_ = false;
    QScrollArea* scrollBox_;
    QWidget* content_;
};

}  // namespace sd
