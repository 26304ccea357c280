/*
 * Builds a support bundle: named files with a README first, then a zip of them. files() makes the
 * about text, the HID device list, the tool settings file, the decoded communication logs, the
 * configuration from configurationFor and the snapshot names. Each candidate's text passes through
 * holdsSecret against the secrets from secretsOf, and a file that still holds one is left out
 * whole and named under "Not included" rather than edited. configurationFor empties Network/User
 * and Pass before complete seals the document. writeZip builds the whole archive in memory with
 * libarchive and only then writes the target file.
 */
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
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace sd::bundle {

namespace {

// Section and key names of the APN credentials in a configuration file.
const QString kNetwork = QStringLiteral("Network");
const QString kUser = QStringLiteral("User");
const QString kPass = QStringLiteral("Pass");

// Each line ends in CRLF, the last included: {"a", "b"} gives "a\r\nb\r\n".
QByteArray utf8Lines(const QStringList& lines) {
    QByteArray out;
    for (const QString& l : lines)
        out += l.toUtf8() + "\r\n";
    return out;
}

// A log's name as a file name: its base name, without characters a zip or a file system would mind.
QString logFileName(int index, const QString& name) {
    // completeBaseName drops only the last suffix, and any character but a letter, digit, '-' or
    // '_' becomes '-': log 2 named "run 1.log" gives "logs/2-run-1.decoded.txt", and an empty base
    // gives "log".
    QString base = QFileInfo(name).completeBaseName();
    for (QChar& c : base) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('-');
    }
    return QStringLiteral("logs/%1-%2.decoded.txt")
        .arg(index)
        .arg(base.isEmpty() ? QStringLiteral("log") : base);
}

// Whether a run of hex bytes holds these bytes as a station's text field holds them: from the run's start or
// after a NUL or erased byte, up to the run's end or one of those. The APN name "internet.m2m" holds the
// bytes of "internet", but not as a field of its own.
bool holdsField(const QString& text, const QString& hex) {
    // A match counts only at an even offset, so it starts on a byte boundary, with the two hex
    // digits before and after it empty, "00" or "FF". For the run "00414243FF" and hex "414243",
    // the match sits at offset 2 between "00" and "FF", so this returns true.
    static const QRegularExpression kHexRun(QStringLiteral("[0-9A-Fa-f]+"));
    const auto ends = [](QStringView byte) {
        return byte.isEmpty() || byte == QLatin1String("00") || byte == QLatin1String("FF");
    };
    for (auto it = kHexRun.globalMatch(text); it.hasNext();) {
        const QString run = it.next().captured().toUpper();
        // The search resumes one character on, so overlapping and odd-offset hits are found too;
        // the even-offset test then rejects the ones that straddle bytes.
        for (qsizetype at = run.indexOf(hex); at >= 0; at = run.indexOf(hex, at + 1)) {
            const QStringView view(run);
            if (at % 2 == 0 && ends(at == 0 ? QStringView() : view.mid(at - 2, 2)) &&
                ends(view.mid(at + hex.size(), 2)))
                return true;
        }
    }
    return false;
}

}  // namespace

IniDocument configurationFor(StationModels& models) {
    // The credentials are emptied before complete runs, so the sealed document never holds them.
    IniDocument file = config::assembleAsRead(models);
    if (file.SectionExists(kNetwork)) {
        file.WriteString(kNetwork, kUser, QString());
        file.WriteString(kNetwork, kPass, QString());
    }
    config::complete(models, &file, kConfigurationName);
    return file;
}

QStringList secretsOf(const StationModels& models) {
    // Only the non-empty user and password count, so an empty value is never searched for in the
    // bundle's texts.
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
    // The first arg call fills %1 to %9; the second fills the lowest marker left, %10, with the
    // current local time in ISO form.
    return QStringLiteral(
               "Program: %1 %2\r\nPlatform: %3 (%4 %5, %6)\r\nQt: %7 (built with %8)\r\nhidapi: %9\r\n"
               "Made: %10\r\n")
        .arg(program, QStringLiteral(SD_VERSION), QSysInfo::prettyProductName(), QSysInfo::kernelType(),
             QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture(), QString::fromLatin1(qVersion()),
             QStringLiteral(QT_VERSION_STR), HidApiBackend::hidapiVersion())
        .arg(QDateTime::currentDateTime().toString(Qt::ISODate));
}

// A secret shorter than kShortestChecked is never looked for. Any one of three tests finds a
// secret: its Windows-1252 bytes as a hex field, the whole trimmed value after a line's first '=',
// or a whole field of a line split at spaces, quotes, brackets and separators.
bool holdsSecret(const QString& text, const QStringList& secrets) {
    static const QRegularExpression kFieldEnd(QStringLiteral("[\\s=,;:\"'()\\[\\]]+"));
    for (const QString& secret : secrets) {
        if (secret.size() < kShortestChecked)
            continue;
        // The station's bytes of the text are its Windows-1252 codes; a frame carries them as hex.
        if (holdsField(text, QString::fromLatin1(toWindows1252(secret).toHex().toUpper())))
            return true;
        // Lines ending in CRLF keep a trailing '\r'; trimmed() and the \s in kFieldEnd drop it
        // before the comparisons.
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq >= 0 && line.mid(eq + 1).trimmed() == secret)
                return true;
            // A value inside a longer word ("internet.m2m", "stationdesk-cli") is that word, not the secret.
            const QStringList fields = line.split(kFieldEnd, Qt::SkipEmptyParts);
            if (fields.contains(secret))
                return true;
        }
    }
    return false;
}

std::vector<File> files(const Input& in) {
    // Files are kept in the order add is called; README.txt is placed before all of them at the
    // end.
    std::vector<File> out;
    QStringList leftOut;
    const auto add = [&](const QString& name, const QString& what, const QByteArray& bytes,
                         const QString& text) {
        if (holdsSecret(text, in.secrets)) {
            leftOut << QStringLiteral("- %1 (%2): it holds the APN user or password.").arg(name, what);
            return;
        }
        out.push_back({name, what, bytes});
    };
    QStringList removed;

    const QString about = aboutText(in.program);
    add(QStringLiteral("about.txt"),
        QStringLiteral("the tool's version, the platform, the Qt and hidapi versions"), about.toUtf8(),
        about);
    // With no devices the file reads "(none)"; either way it ends in CRLF.
    const QString devices =
        (in.devices.isEmpty() ? QStringLiteral("(none)") : in.devices.join(QStringLiteral("\r\n"))) +
        QStringLiteral("\r\n");
    add(QStringLiteral("devices.txt"), QStringLiteral("the HID devices the tool saw, one a line"),
        devices.toUtf8(), devices);

    QString settingsNote;
    QFile settings(in.settingsFile);
    // An empty path or a file that cannot be opened produces no settings.ini, only a line under
    // "Not included".
    if (!in.settingsFile.isEmpty() && settings.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = settings.readAll();
        add(QStringLiteral("settings.ini"),
            QStringLiteral("the tool settings file (%1), Windows-1252").arg(in.settingsFile), bytes,
            fromWindows1252(bytes));
    } else {
        settingsNote = QStringLiteral("The tool settings file (%1) is not there: it is not included.")
                           .arg(in.settingsFile.isEmpty() ? QStringLiteral("none") : in.settingsFile);
    }

    // The index grows for every log, even one left out, so two logs with the same base name still
    // get different file names.
    int index = 1;
    for (const Log& log : in.logs) {
        const QByteArray decoded = protocol::decodedFile(log.lines, protocol::LogFormat::Decoded);
        add(logFileName(index++, log.name),
            QStringLiteral("the communication log %1, decoded: one frame a line").arg(log.name), decoded,
            QString::fromUtf8(decoded));
    }
    if (!in.logs.empty()) {
        removed << QStringLiteral(
            "- The logs are included decoded only, not as raw reports. The bytes of the APN user and "
            "password (reads and writes of the APN block, at its address for the station's firmware) and "
            "the checksums of their frames show as \u2022\u2022\u2022.");
    }

    // The configuration is screened like every other file, so one that still held a secret would
    // be left out.
    if (in.configuration) {
        // Emptied before it was sealed: nothing of it changes after, so `check` and Open take it.
        const QString text = in.configuration->toText();
        add(kConfigurationName,
            QStringLiteral("the connected station's configuration as a configuration file (Windows-1252), "
                           "sealed: Open Configuration takes it"),
            toWindows1252(text), text);
        removed << QStringLiteral(
                       "- %1: the APN user and password (section Network, User and Pass) are emptied before "
                       "it was sealed with its integrity code.")
                       .arg(kConfigurationName);
    }
    const QString snapshots =
        (in.snapshots.isEmpty() ? QStringLiteral("(none)") : in.snapshots.join(QStringLiteral("\r\n"))) +
        QStringLiteral("\r\n");
    add(QStringLiteral("snapshots.txt"),
        QStringLiteral("the names of the snapshots kept before each write to a station, one a line"),
        snapshots.toUtf8(), snapshots);
    removed << QStringLiteral(
        "- Snapshots: their names only; their contents (which hold the station's APN password) stay on this "
        "computer.");
    removed << QStringLiteral(
        "- No file's text is altered: a file that still holds the APN user or password the tool knows (as a "
        "value or as the hex of its bytes) is left out and named under \"Not included\".");

    // README.txt is built after every add and is not screened itself; it lists only the files that
    // passed.
    QStringList readme{QStringLiteral("Stationdesk support bundle"), QString(), QStringLiteral("Files:"),
                       QStringLiteral("  README.txt  this file")};
    for (const File& f : out)
        readme << QStringLiteral("  %1  %2").arg(f.name, f.what);
    // "Not included" appears only when it has lines; "Removed" is always written, since the
    // snapshot and no-alteration notes are always added.
    QStringList notIncluded = leftOut;
    if (!in.configuration)
        notIncluded << QStringLiteral("- %1: %2").arg(kConfigurationName, in.noConfiguration);
    if (!settingsNote.isEmpty())
        notIncluded << QStringLiteral("- ") + settingsNote;
    if (in.logs.empty())
        notIncluded << QStringLiteral("- No communication log was given.");
    if (!notIncluded.isEmpty())
        readme << QString() << QStringLiteral("Not included:") << notIncluded;
    readme << QString() << QStringLiteral("Removed:") << removed;
    // Putting README at the front makes it the first entry of the zip.
    out.insert(out.begin(),
               File{QStringLiteral("README.txt"), QStringLiteral("this file"), utf8Lines(readme)});
    return out;
}

bool writeZip(const QString& path, const std::vector<File>& files, QString* error) {
    QByteArray zip;
    // Every failure returns false and, when error is given, stores the reason there.
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    {
        // The archive is freed when this block ends, on every return, before the file is touched.
        const std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(),
                                                                        archive_write_free);
        if (!a)
            return fail(QStringLiteral("the archive library cannot start"));
        const auto failed = [&](const char* step) {
            return fail(QStringLiteral("%1: %2").arg(QLatin1String(step),
                                                     QString::fromLocal8Bit(archive_error_string(a.get()))));
        };
        // libarchive hands each output buffer to this callback with &zip as its client data;
        // returning the full length reports it as all written.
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
        // Every entry gets the same modification time, the moment the zip was begun.
        const time_t now = QDateTime::currentSecsSinceEpoch();
        for (const File& f : files) {
            const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                                      archive_entry_free);
            archive_entry_set_pathname_utf8(entry.get(), f.name.toUtf8().constData());
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0644);
            archive_entry_set_size(entry.get(), f.bytes.size());
            archive_entry_set_mtime(entry.get(), now, 0);
            // A short write from archive_write_data counts as a failure, just like a failed
            // header.
            if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK ||
                archive_write_data(a.get(), f.bytes.constData(), static_cast<size_t>(f.bytes.size())) !=
                    static_cast<la_ssize_t>(f.bytes.size()))
                return failed("a file cannot be added to the zip archive");
        }
        // Only after close is the zip's central directory written, so zip is incomplete before
        // this point.
        if (archive_write_close(a.get()) != ARCHIVE_OK)
            return failed("the zip archive cannot be completed");
    }
    // QSaveFile replaces the target only when commit succeeds; after any failure the old file at
    // path is left as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(zip) != zip.size() || !file.commit())
        return fail(file.errorString());
    return true;
}

}  // namespace sd::bundle
