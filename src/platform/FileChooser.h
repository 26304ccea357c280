// File dialogs. The GUI shows the system's dialogs; tests script the answers; the command line takes paths.
#pragma once

#include <QString>

#include <optional>

namespace sd {

class FileChooser {
  public:
    struct Request {
        QString title;
        // Pairs of description and patterns, separated by '|': "Tekst (*.txt)|*.txt".
        QString filter;
        int filterIndex = 1;  // 1-based, as the filter pairs are counted
        QString defaultExtension;
        QString initialDir;
        QString fileName;
        bool overwritePrompt = false;
    };
    virtual ~FileChooser() = default;
    // The chosen file, or nothing when the user cancelled.
    virtual std::optional<QString> openFile(const Request& request) = 0;
    virtual std::optional<QString> saveFile(const Request& request) = 0;
};

// Where no dialog can be shown (the command line, benchmarks): files are named otherwise, never chosen.
class NoFileChooser : public FileChooser {
  public:
    std::optional<QString> openFile(const Request&) override { return std::nullopt; }
    std::optional<QString> saveFile(const Request&) override { return std::nullopt; }
};

}  // namespace sd
