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

    // ---- STUB for the configuration-file work: replaced by the page's own operations at merge ----
    // Until the page has its controls, its store stands in for them.
    void ConFileToProgCards(const IniDocument& ConfigFile, bool old_tool);
    void ProgCardsToConFile(IniDocument& ConfigFile) const;
    void Prc_Default_Button_OnClick();
    // ---- end of STUB ----

  private:
    QProgressBar* Prc_Wl_ProgressBar;
};

}  // namespace sd
