/*
 * Compares two configuration documents key by key and turns the differences into text.
 * compareValues walks the union of sections, and within each section the union of keys, with the
 * proposed side's order first. It reads each side, or kNoValue where a key is absent, skips equal
 * values and masks network passwords. describe then groups the resulting changes under page
 * headings.
 */
#include "station/Changes.h"

namespace sd {

namespace {

// Only the key of a password is compared without case. The section must be exactly "Network".
bool isSecret(const QString& section, const QString& key) {
    return section == QLatin1String("Network") &&
           key.compare(QLatin1String("Pass"), Qt::CaseInsensitive) == 0;
}

// Empty and absent values are left readable, so setting or removing a password still shows as
// such.
QString masked(const QString& value) {
    return value.isEmpty() || value == kNoValue ? value : QStringLiteral("********");
}

// a's entries, then those only b has (compared without regard to case, as the file's keys are).
QStringList united(QStringList a, const QStringList& b) {
    for (const QString& s : b) {
        if (!a.contains(s, Qt::CaseInsensitive))
            a << s;
    }
    return a;
}

}  // namespace

QString pageOfSection(const QString& section) {
    if (section == QLatin1String("Network"))
        return QStringLiteral("network");
    if (section == QLatin1String("Settings"))
        return QStringLiteral("keys");
    if (section == QLatin1String("Whitelist"))
        return QStringLiteral("whitelist");
    return QStringLiteral("connectors");
}

Changes compareValues(const IniDocument& station, const IniDocument& proposed) {
    Changes out;
    for (const QString& section : united(proposed.ReadSections(), station.ReadSections())) {
        for (const QString& key : united(proposed.ReadSection(section), station.ReadSection(section))) {
            const QString atStation =
                station.ValueExists(section, key) ? station.ReadString(section, key, {}) : kNoValue;
            const QString wanted =
                proposed.ValueExists(section, key) ? proposed.ReadString(section, key, {}) : kNoValue;
            // The comparison is exact, so a value that differs only in letter case counts as a
            // change.
            if (atStation == wanted)
                continue;
            const bool secret = isSecret(section, key);
            out.push_back({pageOfSection(section), section, key, secret ? masked(atStation) : atStation,
                           secret ? masked(wanted) : wanted});
        }
    }
    return out;
}

QStringList describe(const Changes& changes) {
    QStringList lines;
    QString lastPage;
    for (const Change& c : changes) {
        // A heading is written each time the page differs from the previous change's page. Changes
        // of one page share a heading only when they are adjacent, which compareValues gives
        // because it goes section by section.
        if (c.page != lastPage)
            lines << c.page;
        lastPage = c.page;
        // Connector keys repeat across sections, so on that page each key is prefixed with its
        // section; the other pages show the bare key.
        const QString name = c.page == QLatin1String("connectors") && !c.section.isEmpty()
                                 ? c.section + QLatin1Char(' ') + c.key
                                 : c.key;
        lines << QStringLiteral("  %1: %2 → %3").arg(name, c.station, c.proposed);
    }
    return lines;
}

}  // namespace sd
