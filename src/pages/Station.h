// The Station page: the ChargePoint's serial number, version, identity and model, and the station-wide
// services (restart, firmware upload, diagnostics export).
#pragma once

#include "pages/DiagnosticsViewer.h"
#include "pages/Page.h"
#include "station/DiagnosticsLog.h"
#include "station/Operations.h"

#include <QPointer>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QProgressBar;
class QLineEdit;
class QPushButton;

namespace sd {

class TForm_UpdCS;

inline const QString kNoDiagnosticsSaved = QStringLiteral("no diagnostics saved...");

// The diagnostics log read from the ChargePoint's flash (accounted on the link's progress bar first) and
// decoded, newest first. Nothing when the read failed or was cancelled (the link has said why, or nothing
// needed saying) or when what came back is no whole log (said here). The Station page and the command line
// both read the log through this.
std::optional<QList<diagnostics::Row>> readDiagnostics(TComChargeStation& com, Prompter& prompter,
                                                       unsigned swVersion);

class TFormStation : public TFormPage {
    Q_OBJECT
  public:
    explicit TFormStation(StationContext& ctx, QWidget* parent = nullptr);

    void MemDataFromStation(const QStringList& StationData);
    void MemDataToUI(unsigned swVersion);
    bool ReadStation(QStringList& StationData, unsigned SwVer);
    void ProgressbarStation(bool read, bool readSettings, unsigned SwVer);
    // The page's part in the whole-station read.
    PageRead reader();

    // Firmware versions that carry a build number.
    static bool hasBuildNumber(unsigned swVersion);

    QList<QProgressBar*> progressBars() const override;
    QLabel* firmwareLabel() const { return Stn_Fw_label; }
    // The firmware dialog while an upload runs (the main window's close request looks at it); null otherwise.
    TForm_UpdCS* firmwareDialog() const { return Form_ChargeStation; }
    // The model travels in configuration files: Open and Default set this edit, Save takes its text.
    QLineEdit* modelEdit() const { return Stn_Model_Edit; }

    // Opens a saved file with the system's handler; false when nothing could open it. Tests put their own.
    using FileOpener = std::function<bool(const QString& path)>;
    void setFileOpener(FileOpener opener) { openFile_ = std::move(opener); }
    // The window that shows the last exported or opened log; null before the first.
    DiagnosticsViewer* diagnosticsViewer() const { return viewer_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void onRestart();
    void onUploadFirmware();
    void onGetDiagnostic();
    void onOpenDiagnostics();
    void showDiagnostics(const QString& path, const QList<diagnostics::Row>& rows);
    // The label's plain look, or the underlined look of a link; hovered, a link is green and bold.
    void setDiagLabel(const QString& text, bool link);
    void setDiagLabelHover(bool hovered);
    void onEditChanged(QLineEdit* edit, const QString& key);

    QLabel* Stn_SerialValue_Label;
    QLabel* Stn_VersionValue_Label;
    QLineEdit* Stn_Identity_Edit;
    QLineEdit* Stn_Model_Edit;
    QFrame* Stn_ChargePoint_Panel;
    QFrame* Stn_Firmware_Panel;
    QFrame* Stn_Diagnostics_Panel;
    QFrame* Stn_Panel;  // bottom spacer: the scroll range ends below the diagnostics panel
    QPushButton* Stn_restart_button;
    QPushButton* Stn_Firmware_Button;
    QPushButton* Stn_Diagnostics_Button;
    QPushButton* Stn_cancelDiagnostics_Button;
    QPushButton* Stn_OpenDiagnostics_Button;
    QLabel* Stn_Fw_label;
    QLabel* Stn_Diag_Label;
    QProgressBar* Stn_ProgressBar;
    QProgressBar* Stn_Fw_ProgressBar;
    QProgressBar* Stn_Diag_ProgressBar;
    FileOpener openFile_;
    QPointer<DiagnosticsViewer> viewer_;
    TForm_UpdCS* Form_ChargeStation = nullptr;
};

}  // namespace sd
