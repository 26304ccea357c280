#include "pages/ProgramCards.h"

namespace sd {

TFormProgramCards::TFormProgramCards(PageContext& ctx, QWidget* parent)
    : TFormPage(ctx, QStringLiteral("ProgramCards"), QStringLiteral("Prc"), parent) {
    Prc_Wl_ProgressBar = makeStatusBar(content(), QStringLiteral("Prc_Wl_ProgressBar"));
    addStatusRows(nullptr, Prc_Wl_ProgressBar);
}

}  // namespace sd
