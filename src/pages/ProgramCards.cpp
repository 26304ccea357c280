#include "pages/ProgramCards.h"

namespace sd {

TFormProgramCards::TFormProgramCards(PageContext& ctx, QWidget* parent)
    : TFormPage(ctx, QStringLiteral("ProgramCards"), QStringLiteral("Prc"), parent) {
    Prc_Wl_ProgressBar = addProgressBar(QStringLiteral("Prc_Wl_ProgressBar"), {20, 44, 400, 16});
    content()->resize(720, 80);
}

}  // namespace sd
