// The Station page: the ChargePoint's serial number, version, identity and model, and the station-wide
// services (restart, firmware upload, diagnostics export).
#pragma once

#include "pages/Operations.h"
#include "pages/Page.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sd {

class TFormStation : public TFormPage {
    Q_OBJECT
  public:
    explicit TFormStation(PageContext& ctx, QWidget* parent = nullptr);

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

  private:
    void onRestart();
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
    QLabel* Stn_Fw_label;
    QLabel* Stn_Diag_Label;
    QProgressBar* Stn_ProgressBar;
    QProgressBar* Stn_Fw_ProgressBar;
    QProgressBar* Stn_Diag_ProgressBar;
};

}  // namespace sd
