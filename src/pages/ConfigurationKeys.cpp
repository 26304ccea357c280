#include "pages/ConfigurationKeys.h"

#include "pages/ConfigurationFile.h"
#include "platform/Prompter.h"

#include <QLabel>

namespace sd {

TFormConfigurationKeys::TFormConfigurationKeys(PageContext& ctx, QWidget* parent)
    : TFormPage(ctx, QStringLiteral("Configuration Keys"), QStringLiteral("Set"), parent) {
    Set_Info_Label = makeInfoLabel(content(), QStringLiteral("Set_Info_Label"));
    Set_ProgressBar = makeStatusBar(content(), QStringLiteral("Set_ProgressBar"));
    addStatusRows(Set_Info_Label, Set_ProgressBar);
}

// ---- STUB for the configuration-file work: replaced by the page's own operations at merge ----

namespace {
const QString kSettings = QStringLiteral("Settings");
}

void TFormConfigurationKeys::ConFileToSettings(const IniDocument& ConfigFile, bool old_tool) {
    if (old_tool)
        return;
    stubShown_.EraseSection(kSettings);
    for (const QString& key : ConfigFile.ReadSection(kSettings))
        stubShown_.WriteString(kSettings, key, ConfigFile.ReadString(kSettings, key, {}));
}

bool TFormConfigurationKeys::SettingsToConFile(IniDocument& ConfigFile) {
    for (const QString& key : stubShown_.ReadSection(kSettings))
        ConfigFile.WriteString(kSettings, key, stubShown_.ReadString(kSettings, key, {}));
    return true;
}

void TFormConfigurationKeys::Set_Default_Button_OnClick() {
    ctx_.main.hideInfoLabel();
    Set_Info_Label->hide();
    IniDocument file;
    switch (config::openDefaultFile(&file)) {
        case config::DefaultFile::Missing:
            ctx_.prompter.error(
                QStringLiteral("The Default file does not exist.\r\n\r\nDefault not available."));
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
    for (const QString& key : file.ReadSection(kSettings))
        memData_.WriteString(kSettings, key, file.ReadString(kSettings, key, {}));
    stubShown_ = memData_;
}

bool TFormConfigurationKeys::Program() {
    ctx_.prompter.error(QStringLiteral("The configuration keys cannot be programmed yet."));
    return false;
}

// ---- end of STUB ----

}  // namespace sd
