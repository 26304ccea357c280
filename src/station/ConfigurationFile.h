// The envelope of configuration files and of default.dat: the file's own name, the integrity code over its
// sections, the re-seal marker, and where default.dat is found. No widgets: the main window, the pages'
// Default buttons and the command line share it.
#pragma once

#include "platform/IniDocument.h"

#include <QString>
#include <QStringList>

namespace sd::config {

inline const QString kDefaultFileName = QStringLiteral("default.dat");
// A stored code equal to this makes the tool accept the file and seal it (files prepared by hand or by a
// script); the network file takes the same marker in place of its integrity line.
inline const QString kResealMarker = QStringLiteral("RESEAL-STATIONDESK!");

// 4 hex digits per section (sections and their lines sorted without regard to case) and 4 more over those,
// over the lines trimmed as a reader reads them back.
// The Code line of section File is left out, and with `alsoOldEnvelope` that of ConfigurationFile too.
QString integrityCode(const IniDocument& file, bool alsoOldEnvelope);

// A file without File/Name is of the older layout: its name and code are in ConfigurationFile.
bool isOldLayout(const IniDocument& file);

enum class Verdict { Legal, Resealed, NotLegal };
// The check of an opened file against the name it has on disk (exact, with extension, without folder). A
// stored re-seal marker is replaced in the document by the computed code (Resealed): the caller writes the
// document back.
Verdict checkOpened(IniDocument& file, const QString& fileName);

// Why checkOpened refuses the file under that name, in words for the user; empty when it would accept it.
QString whyNotLegal(const IniDocument& file, const QString& fileName);

// Why the file's lines cannot be one configuration: a section naming a key twice ("it names Settings/Key more
// than once", keys compared without regard to case as the reader compares them); empty when none does. Which
// of two values was meant is not for the tool to guess, so every reader of configuration files refuses it.
QString whyRepeated(const QStringList& lines);

// Writes File/Name := fileName, File/Edit := 1 and the integrity code into File/Code: a legal file of that
// name. Anything else the file needs (ChargeStation/Model) goes in before.
void seal(IniDocument& file, const QString& fileName);

enum class DefaultFile { Accepted, Missing, NotLegal };
// Where default.dat is: beside the executable, then in the installed data folders. Empty when nowhere.
QString defaultFilePath();
// Finds default.dat, reads it and checks it: File/Name exactly "default.dat" and the integrity code right (a
// file carrying the re-seal marker is sealed and rewritten). On Accepted *file holds the document; otherwise
// *file is left empty.
DefaultFile openDefaultFile(IniDocument* file);
// Points the lookup at another file (tests); an empty path restores the lookup.
void overrideDefaultFilePath(const QString& path);

}  // namespace sd::config
