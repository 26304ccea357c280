#include "station/SupportBundle.h"

#include "link/Conversie.h"
#include "link/HidApiBackend.h"
#include "link/ProtocolDecoder.h"
#include "platform/AnsiText.h"
#include "station/Snapshots.h"
#include "station/StationSet.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace sd::bundle {

namespace {

const QString kNetwork = QStringLiteral("Network");
const QString kUser = QStringLiteral("User");
const QString kPass = QStringLiteral("Pass");

QByteArray utf8Lines(const QStringList& lines) {
    QByteArray out;
    for (const QString& l : lines)
        out += l.toUtf8() + "\r\n";
    return out;
}

// A log's name as a file name: its base name, without characters a zip or a file system would mind.
QString logFileName(int index, const QString& name) {
    QString base = QFileInfo(name).completeBaseName();
    for (QChar& c : base) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('-');
    }
    return QStringLiteral("logs/%1-%2.decoded.txt")
        .arg(index)
        .arg(base.isEmpty() ? QStringLiteral("log") : base);
}

}  // namespace

IniDocument configurationFor(StationModels& models) {
    IniDocument file = config::assembleAsRead(models);
    if (file.SectionExists(kNetwork)) {
        file.WriteString(kNetwork, kUser, QString());
        file.WriteString(kNetwork, kPass, QString());
    }
    config::complete(models, &file, kConfigurationName);
    return file;
}

QStringList secretsOf(const StationModels& models) {
    const network::NetworkLine n = models.network.shownNetwork();
    QStringList out;
    for (const QString& s : {n.user, n.pass}) {
        if (!s.isEmpty())
            out << s;
    }
    return out;
}

QStringList snapshotNames(const SnapshotStore& store) {
    QStringList names;
    for (const SnapshotInfo& s : store.list())
        names << QFileInfo(s.file).dir().dirName() + QLatin1Char('/') + s.id;
    return names;
}

QString aboutText(const QString& program) {
    return QStringLiteral(
               "Program: %1 %2\r\nPlatform: %3 (%4 %5, %6)\r\nQt: %7 (built with %8)\r\nhidapi: %9\r\n"
               "Made: %10\r\n")
        .arg(program, QStringLiteral(SD_VERSION), QSysInfo::prettyProductName(), QSysInfo::kernelType(),
             QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture(), QString::fromLatin1(qVersion()),
             QStringLiteral(QT_VERSION_STR), HidApiBackend::hidapiVersion())
        .arg(QDateTime::currentDateTime().toString(Qt::ISODate));
}

QString scrubbed(QString text, const QStringList& secrets) {
    for (const QString& secret : secrets) {
        if (secret.size() < kShortestScrubbed)
            continue;
        // The station's bytes of the text are its Windows-1252 codes; the files hold them as text too.
        const QString hex = QString::fromLatin1(toWindows1252(secret).toHex().toUpper());
        for (const QString& form : {secret, hex, hex.toLower()})
            text.replace(form, protocol::kMask);
    }
    return text;
}

std::vector<File> files(const Input& in) {
    std::vector<File> out;
    const auto add = [&](const QString& name, const QString& what, const QByteArray& bytes) {
        out.push_back({name, what, bytes});
    };
    const auto text = [&](const QString& t) { return scrubbed(t, in.secrets); };
    QStringList removed;

    add(QStringLiteral("about.txt"),
        QStringLiteral("the tool's version, the platform, the Qt and hidapi versions"),
        text(aboutText(in.program)).toUtf8());
    add(QStringLiteral("devices.txt"), QStringLiteral("the HID devices the tool saw, one a line"),
        text(in.devices.isEmpty() ? QStringLiteral("(none)") : in.devices.join(QStringLiteral("\r\n")))
                .toUtf8() +
            "\r\n");

    QString settingsNote;
    QFile settings(in.settingsFile);
    if (!in.settingsFile.isEmpty() && settings.open(QIODevice::ReadOnly)) {
        add(QStringLiteral("settings.ini"),
            QStringLiteral("the tool settings file (%1), Windows-1252").arg(in.settingsFile),
            toWindows1252(text(fromWindows1252(settings.readAll()))));
    } else {
        settingsNote = QStringLiteral("The tool settings file (%1) is not there: it is not included.")
                           .arg(in.settingsFile.isEmpty() ? QStringLiteral("none") : in.settingsFile);
    }

    int index = 1;
    for (const Log& log : in.logs) {
        add(logFileName(index++, log.name),
            QStringLiteral("the communication log %1, decoded: one frame a line").arg(log.name),
            text(QString::fromUtf8(protocol::decodedFile(log.lines, protocol::LogFormat::Decoded))).toUtf8());
    }
    if (!in.logs.empty()) {
        removed << QStringLiteral(
            "- The logs are included decoded only, not as raw reports. The bytes of the APN user and "
            "password "
            "(reads and writes of the APN block, at its address in every firmware range) show as "
            "\u2022\u2022\u2022.");
    }

    if (in.configuration) {
        add(kConfigurationName,
            QStringLiteral("the connected station's configuration as a configuration file (Windows-1252), "
                           "sealed: Open Configuration takes it"),
            toWindows1252(text(in.configuration->toText())));
        removed << QStringLiteral(
                       "- %1: the APN user and password (section Network, User and Pass) are emptied; the "
                       "file was "
                       "sealed again with its integrity code.")
                       .arg(kConfigurationName);
    }
    add(QStringLiteral("snapshots.txt"),
        QStringLiteral("the names of the snapshots kept before each write to a station, one a line"),
        text(in.snapshots.isEmpty() ? QStringLiteral("(none)") : in.snapshots.join(QStringLiteral("\r\n")))
                .toUtf8() +
            "\r\n");
    removed << QStringLiteral(
        "- Snapshots: their names only; their contents (which hold the station's APN password) stay on this "
        "computer.");
    removed << QStringLiteral(
        "- In every file, any other occurrence of the APN user or password the tool knows (as text or as "
        "upper- or lower-case hex) is replaced by \u2022\u2022\u2022.");

    QStringList readme{QStringLiteral("Stationdesk support bundle"), QString(), QStringLiteral("Files:"),
                       QStringLiteral("  README.txt  this file")};
    for (const File& f : out)
        readme << QStringLiteral("  %1  %2").arg(f.name, f.what);
    QStringList notIncluded;
    if (!in.configuration)
        notIncluded << QStringLiteral("- %1: %2").arg(kConfigurationName, in.noConfiguration);
    if (!settingsNote.isEmpty())
        notIncluded << QStringLiteral("- ") + settingsNote;
    if (in.logs.empty())
        notIncluded << QStringLiteral("- No communication log was given.");
    if (!notIncluded.isEmpty())
        readme << QString() << QStringLiteral("Not included:") << notIncluded;
    readme << QString() << QStringLiteral("Removed:") << removed;
    out.insert(out.begin(),
               File{QStringLiteral("README.txt"), QStringLiteral("this file"), utf8Lines(readme)});
    return out;
}

bool writeZip(const QString& path, const std::vector<File>& files, QString* error) {
    QByteArray zip;
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    {
        const std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(),
                                                                        archive_write_free);
        if (!a)
            return fail(QStringLiteral("the archive library cannot start"));
        const auto failed = [&](const char* step) {
            return fail(QStringLiteral("%1: %2").arg(QLatin1String(step),
                                                     QString::fromLocal8Bit(archive_error_string(a.get()))));
        };
        const auto write = [](archive*, void* data, const void* buffer, size_t length) -> la_ssize_t {
            static_cast<QByteArray*>(data)->append(static_cast<const char*>(buffer),
                                                   static_cast<qsizetype>(length));
            return static_cast<la_ssize_t>(length);
        };
        // No padding after the archive: a zip ends where its central directory does.
        if (archive_write_set_format_zip(a.get()) != ARCHIVE_OK ||
            archive_write_set_bytes_in_last_block(a.get(), 1) != ARCHIVE_OK ||
            archive_write_open(a.get(), &zip, nullptr, write, nullptr) != ARCHIVE_OK)
            return failed("the zip archive cannot be started");
        const time_t now = QDateTime::currentSecsSinceEpoch();
        for (const File& f : files) {
            const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                                      archive_entry_free);
            archive_entry_set_pathname_utf8(entry.get(), f.name.toUtf8().constData());
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0644);
            archive_entry_set_size(entry.get(), f.bytes.size());
            archive_entry_set_mtime(entry.get(), now, 0);
            if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK ||
                archive_write_data(a.get(), f.bytes.constData(), static_cast<size_t>(f.bytes.size())) !=
                    static_cast<la_ssize_t>(f.bytes.size()))
                return failed("a file cannot be added to the zip archive");
        }
        if (archive_write_close(a.get()) != ARCHIVE_OK)
            return failed("the zip archive cannot be completed");
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(zip) != zip.size() || !file.commit())
        return fail(file.errorString());
    return true;
}

}  // namespace sd::bundle
