// The desktop implementations of the Prompter and the FileChooser: modal boxes with a white background and a
// tool-window border, and the system's file dialogs.
#pragma once

#include "platform/FileChooser.h"
#include "platform/Prompter.h"

class QWidget;

namespace sd {

class GuiPrompter : public Prompter {
  public:
    explicit GuiPrompter(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    void message(Kind kind, const QString& text) override;
    using Prompter::confirm;
    bool confirm(const QString& text, Default byDefault) override;
    bool confirmDiscard(const QString& text) override;
    bool confirmRisk(const QString& text) override;

  private:
    QWidget* parent_;
};

class GuiFileChooser : public FileChooser {
  public:
    explicit GuiFileChooser(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    std::optional<QString> openFile(const Request& request) override;
    std::optional<QString> saveFile(const Request& request) override;

    // "Desc|*.a;*.b|Desc2|pat" → the Qt filters "Desc (*.a *.b)" ...
    static QStringList qtFilters(const QString& filter);

  private:
    std::optional<QString> run(const Request& request, bool save);
    QWidget* parent_;
};

}  // namespace sd
