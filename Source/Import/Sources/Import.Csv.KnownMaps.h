#pragma once
// Ready-made field maps for the CSV exports of other password managers: map
// files that also name the header row of the export they fit, so that a file's
// first row picks its map. Users may put their own beside the shipped ones.

#include "Import.Csv.Files.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Import {

// Section and keys that name the export a map file fits.
inline const QString KnownExportSection = QStringLiteral("Known Export");
inline const QString KnownExportNameKey = QStringLiteral("Name");
inline const QString KnownExportHeaderKey = QStringLiteral("Header row");

struct TKnownCsvMap {
    QString FileName;
    QString Name;          // "Chrome, Edge, Brave"
    QStringList HeaderRow; // the export's first cells
    TCsvParamRec Params;
};

// The folder of the shipped maps: the first "CsvMaps" of the install folders
// (InstalledFolders), next to the program when none exists.
QString KnownCsvMapsFolder();
// The "*.map" files of the folder that name a header row, by file name.
std::vector<TKnownCsvMap> ReadKnownCsvMaps(const QString& folder);
// The map whose header row the given cells begin with (trimmed, ignoring case);
// the longest when several fit. None when none fits.
const TKnownCsvMap* MatchKnownCsvMap(const std::vector<TKnownCsvMap>& maps, const QStringList& headerCells);
// The first row of the file as read with that separator and encoding; empty
// when the file cannot be read or decoded.
QStringList CsvHeaderRow(const QString& fileName, QChar separator, TCodePage codePage);
// The known map for a CSV file, reading its first row as each map would.
std::optional<TKnownCsvMap> FindKnownCsvMap(const QString& csvFileName,
                                            const QString& folder = KnownCsvMapsFolder());

} // namespace Import
