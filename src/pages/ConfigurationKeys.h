// The Configuration Keys page: a view of the ConfigurationKeysModel. Its editors (LED behaviour, phase
// currents, the station options and the OCPP timing keys of the hidden panels) are built from the model's
// key table; each edit goes to the model, and the values, colours, enabling, markers and captions shown are
// what the model holds. The Program button runs the model's Program.
#pragma once

#include "pages/Page.h"
#include "station/ConfigurationKeysModel.h"

#include <vector>

class QFrame;
class QLabel;

namespace sd {

class TFormConfigurationKeys : public TFormPage {
    Q_OBJECT
  public:
    TFormConfigurationKeys(StationContext& ctx, ConfigurationKeysModel& model, QWidget* parent = nullptr);
    ~TFormConfigurationKeys() override;

    ConfigurationKeysModel& model() { return model_; }
    const ConfigurationKeysModel& model() const { return model_; }

    // The Program button; true when the keys were written, copied to the boxes, verified and the station
    // restarted.
    bool Program();

    QLabel* infoLabel() const override { return Set_Info_Label; }
    QList<QProgressBar*> progressBars() const override { return {Set_ProgressBar}; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    struct Row;
    void buildPanels();
    void arrangeColumns();
    // Every editor, marker and caption as the model holds them.
    void refresh();
    // An editor's value as the model takes it.
    static QString editorValue(const QWidget* editor);
    void onEdited(QWidget* editor);
    const Row* rowOf(const QObject* editor) const;

    ConfigurationKeysModel& model_;
    std::vector<Row> rows_;
    int columns_ = 0;
    bool refreshing_ = false;

    QFrame* Set_Led_Panel;
    QFrame* Set_Grid_Panel;
    QFrame* Set_lite_panel;
    QFrame* Set_Time_Panel;
    QFrame* Set_Opt_Panel;
    QFrame* Set_Comm_Panel;
    QWidget* panelArea_;
    std::vector<QFrame*> separators_;
    QLabel* serialLabel_;
    QLabel* serialLiteLabel_;
    QPushButton* Set_Program_Button;
    QLabel* Set_Info_Label;
    QProgressBar* Set_ProgressBar;
    QFrame* Set_Spacer_Panel;
};

}  // namespace sd
