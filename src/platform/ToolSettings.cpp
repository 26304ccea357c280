#include "platform/ToolSettings.h"

#include "platform/IniDocument.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace sd {

namespace {

const QString kPathKey = QStringLiteral("path");
const QString kNameKey = QStringLiteral("name");
const QString kDefaultName = QStringLiteral("network.dat");

constexpr QFileDevice::Permissions kReadOnly =
    QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// A missing or unreadable file reads as empty, so every value takes its default. The file may be edited by
// hand ("path = /home/me"): blanks around a value carry no meaning here.
QString read(const QString& path, const QString& section, const QString& key, const QString& defaultValue) {
    IniDocument doc;
    doc.loadFromFile(path, nullptr, files::kToolSettingsLimit);
    return doc.ReadString(section, key, defaultValue).trimmed();
}

QString folderOf(const QString& pathname) {
    const QString path = QDir::fromNativeSeparators(pathname);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    QString folder = path.left(slash);
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    // The root keeps its separator: without it the folder would read as "no folder".
    if (folder.isEmpty())
        folder = QStringLiteral("/");
    return QDir::toNativeSeparators(folder);
}

QString fileNameOf(const QString& filename) {
    const QString path = QDir::fromNativeSeparators(filename);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace

ToolSettings::ToolSettings() : filePath_(defaultFilePath()) {}

ToolSettings::ToolSettings(const QString& filePath) : filePath_(filePath) {}

QString ToolSettings::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QLatin1Char('/') +
           QLatin1String(kFileName);
}

QString ToolSettings::get_path(const QString& section) const {
    const QString path = read(filePath_, section, kPathKey, QString());
    return path.isEmpty() ? QDir::toNativeSeparators(QDir::currentPath()) : path;
}

QString ToolSettings::get_name(const QString& section) const {
    const QString name = read(filePath_, section, kNameKey, QString());
    return name.isEmpty() ? kDefaultName : name;
}

bool ToolSettings::set_path(const QString& section, const QString& pathname, QString* error) {
    return setValue(section, kPathKey, folderOf(pathname), error);
}

bool ToolSettings::set_name(const QString& section, const QString& filename, QString* error) {
    return setValue(section, kNameKey, fileNameOf(filename), error);
}

QString ToolSettings::value(const QString& section, const QString& key, const QString& defaultValue) const {
    return read(filePath_, section, key, defaultValue);
}

bool ToolSettings::setValue(const QString& section, const QString& key, const QString& value,
                            QString* error) {
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    IniDocument doc;
    QString reason;
    bool done = true;
    // A device or FIFO named as the settings file keeps its mode: only a regular file is made writable.
    if (QFile::exists(filePath_) && !QFileInfo(filePath_).isFile()) {
        if (error)
            *error = files::inputProblem(filePath_, files::kToolSettingsLimit);
        return false;
    }
    if (QFile::exists(filePath_)) {
        // Attribute failures are ignored: the save reports whether the write itself worked.
        QFile::setPermissions(
            filePath_, QFile::permissions(filePath_) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
        // Writing over a file that cannot be read would lose every other setting in it.
        done = doc.loadFromFile(filePath_, &reason);
    }
    if (done) {
        doc.WriteString(section, key, value);
        done = doc.saveToFile(filePath_, &reason);
    }
    QFile::setPermissions(filePath_, kReadOnly);
    if (!done && error)
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(filePath_), reason);
    return done;
}

}  // namespace sd
