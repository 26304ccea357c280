#include "pages/Connectors.h"

namespace sd {

TFormConnectors::TFormConnectors(PageContext& ctx, QWidget* parent)
    : TFormPage(ctx, QStringLiteral("Connectors"), QStringLiteral("Con"), parent) {
    Con_Info_Label = makeInfoLabel(content(), QStringLiteral("Con_Info_Label"));
    Con_ProgressBar = makeStatusBar(content(), QStringLiteral("Con_ProgressBar"));
    addStatusRows(Con_Info_Label, Con_ProgressBar);
}

}  // namespace sd
