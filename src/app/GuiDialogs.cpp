/*
 * Gives the prompter and file chooser interfaces their Qt desktop form. Every prompt goes through
 * one helper that builds a modal message box with the window title, a white background and a
 * tool-window frame, and returns the button pressed. Each prompt method then turns its own button
 * set into a bool. The file chooser converts a pipe-separated filter string into Qt name filters,
 * sets up one QFileDialog for opening or saving, and returns the first selected path, or nothing
 * on cancel. Both classes open their dialogs over parent_, which setParent can change after
 * construction.
 */
#include "app/GuiDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace sd {

namespace {

// Returns the StandardButton code that QMessageBox::exec yields for the pressed button. CRLF pairs
// in the text become plain newlines, so callers may join message lines with \r\n.
int exec(QWidget* parent, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
    QMessageBox box(icon, QStringLiteral("Kelvra Stationdesk"),
                    QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")), buttons, parent,
                    Qt::Dialog | Qt::Tool);
    box.setStyleSheet(QStringLiteral("QMessageBox { background-color: white; }"));
    // NoButton leaves Qt's own choice of default button untouched.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return box.exec();
}

}  // namespace

void GuiPrompter::message(Kind kind, const QString& text) {
    // Indexed by the integer value of kind: the table has three entries, so only Kind values 0, 1
    // and 2 have an icon, in the order critical, warning, information.
    static const QMessageBox::Icon kIcons[] = {QMessageBox::Critical, QMessageBox::Warning,
                                               QMessageBox::Information};
    exec(parent_, kIcons[static_cast<int>(kind)], text, QMessageBox::Ok);
}

bool GuiPrompter::confirm(const QString& text, Default byDefault) {
    // Yes stays Qt's own choice of default; a destructive question focuses No.
    const auto focused = byDefault == Default::No ? QMessageBox::No : QMessageBox::NoButton;
    return exec(parent_, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, focused) ==
           QMessageBox::Yes;
}

// Cancel is the default, so pressing Enter alone never discards; only the Discard button returns
// true.
bool GuiPrompter::confirmDiscard(const QString& text) {
    return exec(parent_, QMessageBox::Question, text, QMessageBox::Discard | QMessageBox::Cancel,
                QMessageBox::Cancel) == QMessageBox::Discard;
}

// No default is passed, so Qt picks one; only Yes returns true.
bool GuiPrompter::confirmRisk(const QString& text) {
    return exec(parent_, QMessageBox::Warning, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// Example: "Text (*.txt)|*.txt|Logs|*.log;*.old" splits into four parts. This gives "Text
// (*.txt)", kept as written because its patterns match, and "Logs (*.log *.old)".
QStringList GuiFileChooser::qtFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Taking two parts at a time keeps pairs whole: a trailing description with no pattern is
    // dropped, and an empty filter string gives no filters.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt filters by the patterns in the last parentheses of the name and shows the name as it is. A
        // description that already ends with its patterns is used as it stands; one that ends with other
        // patterns ("G2 ChargePoint (*.kvr)" for chargepoint_v????.kvr) shows the patterns that filter.
        QString description = parts[i].trimmed();
        if (description.endsWith(QLatin1Char(')'))) {
            const qsizetype open = description.lastIndexOf(QLatin1Char('('));
            // mid takes the text between the last '(' and the closing ')'; for "Text (*.txt)" that
            // is "*.txt".
            if (open >= 0 && description.mid(open + 1, description.size() - open - 2) == patterns) {
                out << description;
                continue;
            }
            // open > 0 keeps a description that begins with '(' from being cut to nothing.
            if (open > 0)
                description = description.left(open).trimmed();
        }
        out << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
    return out;
}

// Shared by openFile and saveFile. Saving accepts a name that does not exist yet; opening requires
// an existing file.
std::optional<QString> GuiFileChooser::run(const Request& request, bool save) {
    QFileDialog dialog(parent_, request.title,
                       request.initialDir.isEmpty() ? QDir::currentPath() : request.initialDir);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = qtFilters(request.filter);
    dialog.setNameFilters(filters);
    // filterIndex counts from 1; a value of 0 or one past the list selects nothing here.
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.filterIndex - 1]);
    // Qt appends this suffix when the typed name has none.
    dialog.setDefaultSuffix(request.defaultExtension);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (!request.overwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // A cancel, or an accept with no selection, gives nullopt. Otherwise only the first selected
    // path is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> GuiFileChooser::openFile(const Request& request) {
    return run(request, false);
}
std::optional<QString> GuiFileChooser::saveFile(const Request& request) {
    return run(request, true);
}

}  // namespace sd
