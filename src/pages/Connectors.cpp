#include "pages/Connectors.h"

namespace sd {

TFormConnectors::TFormConnectors(PageContext& ctx, QWidget* parent)
    : TFormPage(ctx, QStringLiteral("Connectors"), QStringLiteral("Con"), parent) {
    Con_Info_Label = addInfoLabel(QStringLiteral("Con_Info_Label"), {20, 16, 300, 22});
    Con_ProgressBar = addProgressBar(QStringLiteral("Con_ProgressBar"), {20, 44, 400, 16});
    content()->resize(720, 80);
}

}  // namespace sd
