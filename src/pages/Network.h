// The Network page: how the ChargePoint reaches its back-office (APN, modem port, OCPP version, URL), and the
// file of named networks from which one is picked and programmed into the station.
#pragma once

#include "pages/Page.h"
#include "station/NetworkModel.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace sd {

// A view of a NetworkModel: every edit goes to the model, every value, choice and mark comes from it.
class TFormNetwork : public TFormPage {
    Q_OBJECT
  public:
    TFormNetwork(StationContext& ctx, NetworkModel& model, QWidget* parent = nullptr);

    NetworkModel& model() const { return model_; }
    // The Program button; true when the station was programmed, verified and restarted.
    bool Program();

    void StopAction() override;
    QLabel* infoLabel() const override { return nwk_Info_Label; }
    QList<QProgressBar*> progressBars() const override { return {Nwk_ProgressBar}; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* editorOf(network::Field field) const;
    void markInvalid(const std::vector<network::FieldProblem>& problems);
    // The model's values, choice and list into the controls.
    void showValues();
    void showChoices();
    void showSelection();
    void onChanged();

    NetworkModel& model_;
    // Set while the controls are filled from the model, so that they do not echo it back.
    bool showing_ = false;

    // The page's event filter watches the content from the base class on, before these are made.
    QComboBox* Nwk_Network_ComboBox = nullptr;
    QPushButton* Nwk_browse_button;
    QFrame* Nwk_panel_networksettings;
    QLineEdit* Nwk_Name_Edit;
    QLineEdit* Nwk_APNName_Edit;
    QLineEdit* Nwk_APNUser_Edit;
    QLineEdit* Nwk_APNPass_Edit;
    QToolButton* Nwk_APNPass_Reveal;
    QLineEdit* Nwk_ServerPortModem_Edit;
    QComboBox* Nwk_ServerOCPP_ComboBox = nullptr;
    QLineEdit* Nwk_ServerURL_Edit;
    QCheckBox* Nwk_APNUser_CheckBox;
    QCheckBox* Nwk_APNPass_CheckBox;
    QPushButton* Nwk_New_Button;
    QPushButton* Nwk_Add_Button;
    QPushButton* Nwk_Adjust_Button;
    QPushButton* Nwk_Remove_Button;
    QPushButton* Nwk_Clear_Button;
    QPushButton* Nwk_Program_Button;
    QPushButton* Nwk_Default_Button;
    QLabel* nwk_Info_Label;
    QProgressBar* Nwk_ProgressBar;
    QFrame* Nwk_Spacer_Panel;
};

}  // namespace sd
