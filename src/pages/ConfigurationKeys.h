// The Configuration Keys page: the configuration keys of the ChargePoint and the ChargeBoxes. Its controls
// and operations arrive with their own work; for now it takes its tab, its status controls and the busy
// switching.
#pragma once

#include "pages/Page.h"

namespace sd {

class TFormConfigurationKeys : public TFormPage {
    Q_OBJECT
  public:
    explicit TFormConfigurationKeys(PageContext& ctx, QWidget* parent = nullptr);
    QLabel* infoLabel() const override { return Set_Info_Label; }
    QList<QProgressBar*> progressBars() const override { return {Set_ProgressBar}; }

  private:
    QLabel* Set_Info_Label;
    QProgressBar* Set_ProgressBar;
};

}  // namespace sd
