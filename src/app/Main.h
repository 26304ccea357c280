// The main window: header, the five pages as tabs, the footer with the whole-station buttons, the busy
// switching of every page, the mouse-wheel routing, and the one HID manager and station link of the tool.
#pragma once

#include "link/Communicatie.h"
#include "link/USBHIDCtrl.h"
#include "pages/Page.h"
#include "station/Snapshots.h"
#include "station/StationSet.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <memory>

class QLabel;
class QProgressBar;
class QTabWidget;

namespace sd {

class CommunicationWindow;
class FileChooser;
class GuiFileChooser;
class GuiPrompter;
class HidBackend;
class IniDocument;
class Prompter;
class Runtime;
class TFormConfigurationKeys;
class TFormConnectors;
class TFormNetwork;
class TFormProgramCards;
class TFormStation;
class ToolSettings;

// Names the application and its version. No display name: the platform would add it to every window and
// dialog title, and those are given exactly.
void setUpApplication();

// A footer button whose caption wraps onto two lines.
class WrapButton : public QPushButton {
    Q_OBJECT
  public:
    explicit WrapButton(const QString& text, QWidget* parent = nullptr);
    // The font the caption is drawn in: the largest size up to the window's at which the longest word of
    // every footer button's caption fits its button, so that all of them share one size.
    QFont captionFont() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class TFormMain : public QWidget, public MainActions {
    Q_OBJECT
  public:
    // Null prompter and file chooser: the desktop dialogs.
    TFormMain(Runtime& runtime, HidBackend& backend, ToolSettings& settings, Prompter* prompter = nullptr,
              FileChooser* files = nullptr, QWidget* parent = nullptr);
    ~TFormMain() override;

    void ResetAll() override;
    void StartAction() override;
    void StopAction() override;
    void hideInfoLabel() override;
    bool busy() const { return busyDepth_ > 0; }

    // X scaled from the main window's pixels per inch to the screen's.
    int ScaleDimension(int X) const;
    // The wheel over the active page's scroll box scrolls it; true when the event is handled.
    bool routeWheel(const QPoint& globalPos, int delta);
    // "Read ChargeStation": the Station, Configuration Keys, Network and Connectors pages.
    bool ReadChargeStation();
    void ShowCommunication();
    // "Open Configuration", "Save Configuration", "Default Configuration": true when a file was loaded,
    // written or applied.
    bool OpenConfiguration();
    bool SaveConfiguration();
    bool DefaultConfiguration();
    // The opened or assembled configuration; null once a whole-station read has released it.
    const IniDocument* configFile() const { return ConfigFile.get(); }
    StationModels& stationModels() { return *models_; }
    // Before every write the user sees what it changes and a snapshot of the station is kept in `root`
    // (empty: the platform's folder). The desktop tool turns it on at start; page tests write unguarded.
    void enableWriteGuard(const QString& root = {});
    WriteGuard* writeGuard() const { return guard_.get(); }

    TUSB_HID_Control& hid() { return *USB_HID_Control_; }
    TComChargeStation& com() { return *com_; }
    HidLog& log() { return log_; }
    StationContext& context() { return *ctx_; }
    TFormStation* FormStation() const { return FormStation_; }
    CommunicationWindow* communicationWindow() const { return commWindow_; }

    int fmPageStation = -1;
    int fmPageConfigurationKeys = -1;
    int fmPageConnectors = -1;
    int fmPageNetwork = -1;
    int fmPageProgramCards = -1;
    QString directory;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QList<TFormPage*> pages() const;
    IniDocument& freshConfigFile();
    // Whether the widget lies in a list or grid of the page that scrolls its own rows under the wheel.
    bool scrollsItself(const QWidget* widget) const;
    // Shows the opened or saved file's name, its full path as the hint.
    void showPathLabel(const QString& path);

    Runtime& runtime_;
    ToolSettings& settings_;
    std::unique_ptr<Prompter> ownPrompter_;
    std::unique_ptr<FileChooser> ownFiles_;
    Prompter& prompter_;
    FileChooser& files_;
    HidLog log_;
    std::unique_ptr<TUSB_HID_Control> USB_HID_Control_;
    std::unique_ptr<TComChargeStation> com_;
    std::unique_ptr<SnapshotStore> snapshots_;
    std::unique_ptr<PromptingReview> review_;
    std::unique_ptr<WriteGuard> guard_;
    std::unique_ptr<StationContext> ctx_;
    // The pages' models: made before their pages, which the destructor removes first.
    std::unique_ptr<StationModels> models_;
    std::unique_ptr<GuiPrompter> commPrompter_;
    std::unique_ptr<GuiFileChooser> commFiles_;
    std::unique_ptr<IniDocument> ConfigFile;
    CommunicationWindow* commWindow_ = nullptr;
    int busyDepth_ = 0;
    // A close during a transfer asks the operation to stop at its next safe point; the window closes when it
    // has, and a second close ends the process at once.
    bool stopAsked_ = false;
    // The control that had the focus when the running operation started.
    QPointer<QWidget> focusBeforeBusy_;

    QLabel* Main_Homepage_Label;
    QLabel* Main_Version_Label;
    QTabWidget* Main_PageControl;
    QWidget* footer_;
    QPushButton* Main_ReadAll_Button;
    QPushButton* Main_DefaultConfig_Button;
    QPushButton* Main_OpenConfig_button;
    QPushButton* Main_SaveConfig_button;
    QPushButton* Main_ShowComm_Button;
    QProgressBar* Main_ProgressBar;
    QLabel* main_Info_Label;
    QLabel* Main_Path_Label;

    TFormStation* FormStation_;
    TFormConfigurationKeys* FormConfigurationKeys_;
    TFormConnectors* FormConnectors_;
    TFormNetwork* FormNetwork_;
    TFormProgramCards* FormProgramCards_;
};

}  // namespace sd
