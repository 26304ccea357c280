// The ProgramCards page: the program-card settings and the whitelist. Its controls and operations arrive with
// their own work; for now it takes its tab, its status controls and the busy switching.
#pragma once

#include "pages/Page.h"

namespace sd {

class TFormProgramCards : public TFormPage {
    Q_OBJECT
  public:
    explicit TFormProgramCards(PageContext& ctx, QWidget* parent = nullptr);

    QList<QProgressBar*> progressBars() const override { return {Prc_Wl_ProgressBar}; }

  private:
    QProgressBar* Prc_Wl_ProgressBar;
};

}  // namespace sd
