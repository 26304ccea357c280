#include "pages/ConfigurationKeys.h"

namespace sd {

TFormConfigurationKeys::TFormConfigurationKeys(PageContext& ctx, QWidget* parent)
    : TFormPage(ctx, QStringLiteral("Configuration Keys"), QStringLiteral("Set"), parent) {
    Set_Info_Label = makeInfoLabel(content(), QStringLiteral("Set_Info_Label"));
    Set_ProgressBar = makeStatusBar(content(), QStringLiteral("Set_ProgressBar"));
    addStatusRows(Set_Info_Label, Set_ProgressBar);
}

}  // namespace sd
