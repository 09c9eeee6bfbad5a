#include "Import.Csv.KnownMaps.h"

#include "CSV.Document.h"
#include "Import.InstallLayout.h"
#include "IniFile.h"
#include "Oxa.Wipe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <utility>

namespace Import {

namespace {

// A header row is short; the rest of the file (passwords) is not read.
constexpr qint64 HeaderReadLimit = 64 * 1024;

} // namespace

QString KnownCsvMapsFolder() {
    const QStringList folders = InstalledFolders(ipData);
    for (const QString& folder : folders)
        if (QFileInfo(folder + QStringLiteral("/CsvMaps")).isDir())
            return folder + QStringLiteral("/CsvMaps");
    return folders.first() + QStringLiteral("/CsvMaps");
}

std::vector<TKnownCsvMap> ReadKnownCsvMaps(const QString& folder) {
    std::vector<TKnownCsvMap> maps;
    const QDir dir(folder);
    const QStringList files =
        dir.entryList({QStringLiteral("*.") + CsvMapExtension}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& file : files) {
        TKnownCsvMap known;
        known.FileName = dir.filePath(file);
        TIniFile ini;
        if (!ini.Load(known.FileName) || ini.ReadSection(CsvMapSection).isEmpty())
            continue;
        const QString header = ini.ReadString(KnownExportSection, KnownExportHeaderKey, QString());
        if (header.trimmed().isEmpty())
            continue;
        ReadCsvMap(ini, known.Params);
        known.Name =
            ini.ReadString(KnownExportSection, KnownExportNameKey, QFileInfo(file).completeBaseName());
        // The header is written with the map's own separator.
        TCSVFile row;
        row.SetSeparator(known.Params.Separator);
        row.SetCSVText(header);
        for (int c = 1; c <= row.RowsColCount(1); ++c)
            known.HeaderRow << row.AsString(1, c).trimmed();
        maps.push_back(std::move(known));
    }
    return maps;
}

const TKnownCsvMap* MatchKnownCsvMap(const std::vector<TKnownCsvMap>& maps, const QStringList& headerCells) {
    const TKnownCsvMap* best = nullptr;
    for (const TKnownCsvMap& known : maps) {
        if (known.HeaderRow.isEmpty() || known.HeaderRow.size() > headerCells.size())
            continue;
        bool fits = true;
        for (qsizetype i = 0; fits && i < known.HeaderRow.size(); ++i)
            fits = headerCells[i].trimmed().compare(known.HeaderRow[i], Qt::CaseInsensitive) == 0;
        if (fits && (!best || known.HeaderRow.size() > best->HeaderRow.size()))
            best = &known;
    }
    return best;
}

QStringList CsvHeaderRow(const QString& fileName, QChar separator, TCodePage codePage) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Oxa::WipedBytes bytes(file.read(HeaderReadLimit));
    QByteArray& head = bytes.Bytes();
    // Only the first line: a cut through a character further on is no error.
    const bool bom16 = head.startsWith("\xFF\xFE");
    const bool utf16 = bom16 || (codePage == cpUTF16 && !head.startsWith("\xEF\xBB\xBF"));
    const qsizetype step = utf16 ? 2 : 1;
    qsizetype end = -1;
    for (qsizetype i = bom16 ? 2 : 0; i + step <= head.size(); i += step)
        if (head[i] == '\n' && (!utf16 || head[i + 1] == '\0')) {
            end = i + step;
            break;
        }
    if (end > 0)
        head.truncate(end);
    QString text;
    try {
        text = DecodeCsvBytes(head, codePage, separator);
    } catch (const ECsvError&) {
        return {};
    }
    TCSVFile row;
    row.SetSeparator(separator);
    row.SetCSVText(text);
    Oxa::WipeString(text);
    QStringList cells;
    for (int c = 1; c <= row.RowsColCount(1); ++c)
        cells << row.AsString(1, c).trimmed();
    return cells;
}

std::optional<TKnownCsvMap> FindKnownCsvMap(const QString& csvFileName, const QString& folder) {
    const std::vector<TKnownCsvMap> maps = ReadKnownCsvMaps(folder);
    // Each separator and encoding read once.
    std::map<std::pair<char16_t, int>, QStringList> headers;
    std::vector<TKnownCsvMap> fitting;
    for (const TKnownCsvMap& known : maps) {
        const auto key = std::make_pair(known.Params.Separator.unicode(), int(known.Params.CodePage));
        auto it = headers.find(key);
        if (it == headers.end())
            it =
                headers.emplace(key, CsvHeaderRow(csvFileName, known.Params.Separator, known.Params.CodePage))
                    .first;
        if (MatchKnownCsvMap({known}, it->second))
            fitting.push_back(known);
    }
    // Of those that fit, the one with the longest header.
    const TKnownCsvMap* best = nullptr;
    for (const TKnownCsvMap& known : fitting)
        if (!best || known.HeaderRow.size() > best->HeaderRow.size())
            best = &known;
    return best ? std::optional<TKnownCsvMap>(*best) : std::nullopt;
}

} // namespace Import
