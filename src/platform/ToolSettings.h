// The tool settings file: the folder last used for each purpose, and tool-level values that a user may
// override by hand (the maker's web address, network defaults). Every call opens the file, does one thing and
// closes it, so a write takes effect at once and two windows never hold stale copies.
//
// The file stays read-only between writes, so that a stray editor save does not clobber it unnoticed.
#pragma once

#include <QString>

namespace sd {

class ToolSettings {
  public:
    static constexpr const char* kFileName = "kelvra_chargestation_config.ini";
    // Sections, one per purpose.
    static constexpr const char* kLastUsedDir = "last_used_dir";
    static constexpr const char* kNetworkFileDir = "network_file_dir";
    static constexpr const char* kDiagnosticDir = "Diagnostic_dir";
    static constexpr const char* kUpdateDir = "update_dir";

    // The file in the per-user configuration folder.
    ToolSettings();
    // The file given by --settings.
    explicit ToolSettings(const QString& filePath);

    const QString& filePath() const { return filePath_; }
    static QString defaultFilePath();

    // Key "path" of the section; the current directory (native separators) when it is missing or empty.
    QString get_path(const QString& section) const;
    // Key "name" of the section; "network.dat" when it is missing or empty.
    QString get_name(const QString& section) const;
    // Stores the folder of pathname, without trailing separator, as "path" ("" for a bare file name).
    bool set_path(const QString& section, const QString& pathname, QString* error = nullptr);
    // Stores the bare file name of filename as "name".
    bool set_name(const QString& section, const QString& filename, QString* error = nullptr);

    QString value(const QString& section, const QString& key, const QString& defaultValue) const;
    bool setValue(const QString& section, const QString& key, const QString& value, QString* error = nullptr);

  private:
    QString filePath_;
};

}  // namespace sd
