#include "pages/ConfigurationKeys.h"

namespace sd {

TFormConfigurationKeys::TFormConfigurationKeys(PageContext& ctx, QWidget* parent)
    : TFormPage(ctx, QStringLiteral("Configuration Keys"), QStringLiteral("Set"), parent) {
    Set_Info_Label = addInfoLabel(QStringLiteral("Set_Info_Label"), {20, 16, 300, 22});
    Set_ProgressBar = addProgressBar(QStringLiteral("Set_ProgressBar"), {20, 44, 400, 16});
    content()->resize(720, 80);
}

}  // namespace sd
