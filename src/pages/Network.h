// The Network page: the station's network settings and the file of named networks. Its controls and
// operations arrive with their own work; for now it takes its tab, its status controls and the busy
// switching.
#pragma once

#include "pages/Page.h"

namespace sd {

class TFormNetwork : public TFormPage {
    Q_OBJECT
  public:
    explicit TFormNetwork(PageContext& ctx, QWidget* parent = nullptr);
    QLabel* infoLabel() const override { return nwk_Info_Label; }
    QList<QProgressBar*> progressBars() const override { return {Nwk_ProgressBar}; }

  private:
    QLabel* nwk_Info_Label;
    QProgressBar* Nwk_ProgressBar;
};

}  // namespace sd
