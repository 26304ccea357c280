// The Station page: shows its model (the ChargePoint's serial number, version, identity and model) and the
// station-wide services (restart, firmware upload, diagnostics export), whose flows are the model's and the
// diagnostics flows'.
#pragma once

#include "pages/DiagnosticsViewer.h"
#include "pages/Page.h"
#include "station/DiagnosticsLog.h"
#include "station/StationModel.h"

#include <QPointer>

#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QLineEdit;
class QPushButton;

namespace sd {

class TForm_UpdCS;

inline const QString kNoDiagnosticsSaved = QStringLiteral("no diagnostics saved...");

class TFormStation : public TFormPage {
    Q_OBJECT
  public:
    TFormStation(StationContext& ctx, StationModel& model, QWidget* parent = nullptr);

    StationModel& model() { return model_; }
    const StationModel& model() const { return model_; }

    QList<QProgressBar*> progressBars() const override;
    QLabel* firmwareLabel() const { return Stn_Fw_label; }
    // The firmware dialog while an upload runs (the main window's close request looks at it); null otherwise.
    TForm_UpdCS* firmwareDialog() const { return Form_ChargeStation; }

    // Opens a saved file with the system's handler; false when nothing could open it. Tests put their own.
    using FileOpener = std::function<bool(const QString& path)>;
    void setFileOpener(FileOpener opener) { openFile_ = std::move(opener); }
    // The window that shows the last exported or opened log; null before the first.
    DiagnosticsViewer* diagnosticsViewer() const { return viewer_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void onRestart();
    void onSnapshots();
    void onUploadFirmware();
    void onGetDiagnostic();
    void onOpenDiagnostics();
    void showDiagnostics(const QString& path, const QList<diagnostics::Row>& rows);
    // The label's plain look, or the underlined look of a link; hovered, a link is green and bold.
    void setDiagLabel(const QString& text, bool link);
    void setDiagLabelHover(bool hovered);
    // The editors follow the model's values; each is marked changed or invalid as the model reports.
    void showValues();
    void paint(QLineEdit* edit, const QString& key);
    void markProblems(const Problems& problems);

    StationModel& model_;

    QLabel* Stn_SerialValue_Label;
    QLabel* Stn_VersionValue_Label;
    QLineEdit* Stn_Identity_Edit;
    QLineEdit* Stn_Model_Edit;
    QFrame* Stn_ChargePoint_Panel;
    QFrame* Stn_Firmware_Panel;
    QFrame* Stn_Diagnostics_Panel;
    QFrame* Stn_Panel;  // bottom spacer: the scroll range ends below the diagnostics panel
    QPushButton* Stn_restart_button;
    QPushButton* Stn_Snapshots_Button = nullptr;
    QPushButton* Stn_Firmware_Button;
    QPushButton* Stn_Diagnostics_Button;
    QPushButton* Stn_cancelDiagnostics_Button;
    QPushButton* Stn_OpenDiagnostics_Button;
    QLabel* Stn_Fw_label;
    // The page's event filter watches the content from the base class on, before this label is made.
    QLabel* Stn_Diag_Label = nullptr;
    QProgressBar* Stn_ProgressBar;
    QProgressBar* Stn_Fw_ProgressBar;
    QProgressBar* Stn_Diag_ProgressBar;
    FileOpener openFile_;
    QPointer<DiagnosticsViewer> viewer_;
    // Editors marked invalid by the last check; the mark goes when their text changes.
    QList<QLineEdit*> invalid_;
    TForm_UpdCS* Form_ChargeStation = nullptr;
};

}  // namespace sd
