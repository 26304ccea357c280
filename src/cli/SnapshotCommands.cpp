// The snapshots kept before each write to a station: the list, and what one holds. Putting one back is
// revert (ConfigurationCommands.cpp), which programs it as a configuration file is programmed.
#include "cli/Commands.h"

#include "platform/IniDocument.h"
#include "station/Snapshots.h"
#include "station/WhitelistRecords.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

namespace sd::cli {

namespace {

// Only the printed form shows SnapshotStore::kNoSerial; snapshotJson keeps an empty serial as it
// is.
QString shownSerial(const QString& serial) {
    return serial.isEmpty() ? SnapshotStore::kNoSerial : serial;
}

// The JSON time keeps milliseconds in ISO form, while the list's table shows whole seconds.
QJsonObject snapshotJson(const SnapshotInfo& s) {
    return {{QStringLiteral("id"), s.id},
            {QStringLiteral("serial"), s.serial},
            {QStringLiteral("time"), s.time.toString(Qt::ISODateWithMs)},
            {QStringLiteral("operation"), s.operation},
            {QStringLiteral("file"), s.file}};
}

}  // namespace

int cmdSnapshotsList(Context& c) {
    const SnapshotStore& store = c.files().snapshots();
    // isSet is checked rather than the value, so a given but empty --serial still goes to
    // list(serial).
    const std::vector<SnapshotInfo> all =
        c.isSet(QStringLiteral("serial")) ? store.list(c.value(QStringLiteral("serial"))) : store.list();
    QJsonArray list;
    // The first row is the header, and alignedColumns pads every row to it.
    std::vector<QStringList> rows{{QStringLiteral("TIME"), QStringLiteral("SERIAL"),
                                   QStringLiteral("OPERATION"), QStringLiteral("ID")}};
    for (const SnapshotInfo& s : all) {
        list.append(snapshotJson(s));
        rows.push_back({s.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), shownSerial(s.serial),
                        s.operation, s.id});
    }
    c.json[QStringLiteral("snapshots")] = list;
    // An empty store prints its root folder with native separators and still returns kOk.
    c.line(all.empty() ? QStringLiteral("No snapshots in %1.").arg(QDir::toNativeSeparators(store.root()))
                       : alignedColumns(rows));
    return kOk;
}

int cmdSnapshotsShow(Context& c) {
    const auto s = c.files().snapshots().find(c.arg(0));
    if (!s) {
        c.prompter.error(
            QStringLiteral("There is no snapshot %1 (snapshots list names them).").arg(c.arg(0)));
        return kUsage;
    }
    IniDocument file;
    QString error;
    // An unreadable snapshot file returns kUsage, as an unknown id does.
    if (!file.loadFromFile(s->file, &error)) {
        c.prompter.error(QStringLiteral("The snapshot %1 cannot be read.\r\n\r\n%2").arg(s->file, error));
        return kUsage;
    }
    QJsonObject json = snapshotJson(*s);
    c.line(QStringLiteral("Snapshot %1 of %2, taken before %3")
               .arg(s->id, shownSerial(s->serial), s->operation));
    QJsonObject sections;
    for (const QString& section : file.ReadSections()) {
        c.line(QStringLiteral("[%1]").arg(section));
        QJsonObject values;
        for (const QString& key : file.ReadSection(section)) {
            QString value = file.ReadString(section, key, {});
            // The network password stays in the file.
            if (section == QLatin1String("Network") && key == QLatin1String("Pass") && !value.isEmpty())
                value = QStringLiteral("********");
            values[key] = value;
            c.line(QStringLiteral("  %1=%2").arg(key, value));
        }
        sections[section] = values;
    }
    json[QStringLiteral("sections")] = sections;
    if (!s->whitelistFile.isEmpty()) {
        QFile csv(s->whitelistFile);
        // A file that cannot be opened and a CSV that fails to parse both print "cannot be read".
        // whitelistCards is added only when parsing succeeds.
        const auto cards =
            csv.open(QIODevice::ReadOnly) ? whitelist::fromCsv(csv.readAll(), &error) : std::nullopt;
        c.line(cards ? QStringLiteral("Whitelist: %1 cards (%2)").arg(cards->size()).arg(s->whitelistFile)
                     : QStringLiteral("Whitelist: %1 cannot be read").arg(s->whitelistFile));
        json[QStringLiteral("whitelistFile")] = s->whitelistFile;
        if (cards)
            json[QStringLiteral("whitelistCards")] = static_cast<int>(cards->size());
    }
    c.json[QStringLiteral("snapshot")] = json;
    return kOk;
}

}  // namespace sd::cli
