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

    // ---- STUB for the configuration-file work: replaced by the page's own operations at merge ----
    // Until the page has its editors, the Settings section of an opened or default file stands in for them.
    void ConFileToSettings(const IniDocument& ConfigFile, bool old_tool);
    // Validation first; false (nothing written) when a value fails.
    bool SettingsToConFile(IniDocument& ConfigFile);
    void Set_Default_Button_OnClick();
    void Set_LedIdleState_ComboBox_OnChange() {}
    // The Program button; true when programmed, verified and restarted.
    bool Program();
    // ---- end of STUB ----

  private:
    QLabel* Set_Info_Label;
    QProgressBar* Set_ProgressBar;
    IniDocument stubShown_;  // STUB
};

}  // namespace sd
