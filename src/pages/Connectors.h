// The Connectors page: the 20 connector positions and their ChargeBoxes. Its controls and operations arrive
// with their own work; for now it takes its tab, its status controls and the busy switching.
#pragma once

#include "pages/Page.h"

namespace sd {

class TFormConnectors : public TFormPage {
    Q_OBJECT
  public:
    explicit TFormConnectors(PageContext& ctx, QWidget* parent = nullptr);
    QLabel* infoLabel() const override { return Con_Info_Label; }
    QList<QProgressBar*> progressBars() const override { return {Con_ProgressBar}; }

  private:
    QLabel* Con_Info_Label;
    QProgressBar* Con_ProgressBar;
};

}  // namespace sd
