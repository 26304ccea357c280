#include "pages/Network.h"

namespace sd {

TFormNetwork::TFormNetwork(PageContext& ctx, QWidget* parent)
    : TFormPage(ctx, QStringLiteral("Network"), QStringLiteral("Nwk"), parent) {
    nwk_Info_Label = addInfoLabel(QStringLiteral("nwk_Info_Label"), {20, 16, 300, 22});
    Nwk_ProgressBar = addProgressBar(QStringLiteral("Nwk_ProgressBar"), {20, 44, 400, 16});
    content()->resize(720, 80);
}

}  // namespace sd
