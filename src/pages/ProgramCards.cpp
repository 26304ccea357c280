#include "pages/ProgramCards.h"

#include "pages/ConfigurationFile.h"
#include "platform/Prompter.h"

namespace sd {

TFormProgramCards::TFormProgramCards(PageContext& ctx, QWidget* parent)
    : TFormPage(ctx, QStringLiteral("ProgramCards"), QStringLiteral("Prc"), parent) {
    Prc_Wl_ProgressBar = makeStatusBar(content(), QStringLiteral("Prc_Wl_ProgressBar"));
    addStatusRows(nullptr, Prc_Wl_ProgressBar);
}

// ---- STUB for the configuration-file work: replaced by the page's own operations at merge ----

namespace {
const QString kProgramCards = QStringLiteral("ProgramCards");
const char* const kCardKeys[] = {"Usage", "Backoffice", "Card1", "Card2", "Card3", "Card4", "Card5"};
}  // namespace

void TFormProgramCards::ConFileToProgCards(const IniDocument& ConfigFile, bool old_tool) {
    if (old_tool)
        return;
    for (const char* key : kCardKeys)
        memData_.WriteString(kProgramCards, QLatin1String(key),
                             ConfigFile.ReadString(kProgramCards, QLatin1String(key), {}));
}

void TFormProgramCards::ProgCardsToConFile(IniDocument& ConfigFile) const {
    for (const char* key : kCardKeys) {
        const bool flag = key[0] != 'C';
        const QString value = memData_.ReadString(kProgramCards, QLatin1String(key), {});
        if (flag)
            ConfigFile.WriteBool(kProgramCards, QLatin1String(key), value.toInt() != 0);
        else
            ConfigFile.WriteString(kProgramCards, QLatin1String(key), value);
    }
}

void TFormProgramCards::Prc_Default_Button_OnClick() {
    ctx_.main.hideInfoLabel();
    IniDocument file;
    switch (config::openDefaultFile(&file)) {
        case config::DefaultFile::Missing:
            ctx_.prompter.error(
                QStringLiteral("TheDefault file does not exist.\r\n\r\nDefault not available."));
            return;
        case config::DefaultFile::NotLegal:
            ctx_.prompter.error(
                QStringLiteral("The default file does not contain a legal configuration.\r\n\r\nDefault not "
                               "available."));
            return;
        case config::DefaultFile::Accepted:
            break;
    }
    memData_.Clear();
    for (const QString& key : file.ReadSection(kProgramCards))
        memData_.WriteString(kProgramCards, key, file.ReadString(kProgramCards, key, {}));
}

// ---- end of STUB ----

}  // namespace sd
