#include "Import.CSV.LastPassFiles.h"

#include "CSV.Document.h"
#include "Directory.h"
#include "VLX.OpenSslCrypto.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace Import {

using namespace VLX;

namespace {

const QString CrLf = QStringLiteral("\r\n");

bool IsBlank(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c <= u' '; });
}

// The whole text, or false for bytes that are no UTF-8 (a byte order mark is dropped).
bool DecodeUtf8(const QByteArray& bytes, QString& text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = decoder.decode(bytes);
    return !decoder.hasError();
}

// Overwrites the cells the document alone holds; cells shared with records stay.
void WipeCells(const TCSVFile& csv) {
    for (int row = 0; row < csv.RowCount(); ++row) {
        const TCSVRow& cells = csv.Row(row);
        for (int column = 0; column < cells.ColCount(); ++column)
            Oxa::WipeString(const_cast<QString&>(cells.CellValue(column)));
    }
}

void WipeLines(QStringList& lines) {
    for (QString& line : lines)
        Oxa::WipeString(line);
    lines.clear();
}

// A row of nothing but blanks (an empty line of the file) is no item.
bool IsBlankRow(const TCSVFile& csv, int row) {
    const TCSVRow& cells = csv.Row(row - 1);
    for (int column = 0; column < cells.ColCount(); ++column)
        if (!IsBlank(cells.CellValue(column)))
            return false;
    return true;
}

// The top-level folders by name, any case.
class TGroupingFolders {
public:
    explicit TGroupingFolders(TDirectory& root) : FRoot(root) {
        for (int i = 0; i < root.SubDirCount(); ++i)
            FFolders.insert(root.SubDir(i)->PureName().toCaseFolded(), root.SubDir(i));
    }

    TDirectory* Folder(const QString& name) {
        TDirectory*& folder = FFolders[name.toCaseFolded()];
        if (!folder)
            folder = FRoot.AddSubDir(name, TUUID());
        return folder;
    }

private:
    TDirectory& FRoot;
    QHash<QString, TDirectory*> FFolders;
};

// The item of one row, without its folder.
std::unique_ptr<TLastPassRecord> ReadItem(TCommonLoader& loader, const TCSVFile& csv,
                                          const TLastPassColumns& columns, int row) {
    const auto cell = [&](int column) { return column > 0 ? csv.AsString(row, column) : QString(); };
    auto record = std::make_unique<TLastPassRecord>(&loader, nullptr);

    QString url = cell(columns.Url);
    const bool secureNote = url.compare(QLatin1String("http://sn"), Qt::CaseInsensitive) == 0;
    if (secureNote || url == QLatin1String("http://"))
        url.clear();
    const QString extra = cell(columns.Extra);
    QStringList lines = extra.split(CrLf);

    QString description = QStringLiteral("Password");
    if (secureNote) {
        if (lines.first().startsWith(QLatin1String("NoteType:"), Qt::CaseInsensitive)) {
            description = lines.first().mid(9);
            Oxa::WipeString(lines.first());
            lines.removeFirst();
        } else {
            description = QStringLiteral("Secret note");
        }
    }

    QString notes, secNotes;
    const auto notesLine = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QLatin1String("Notes:"), Qt::CaseInsensitive);
    });
    if (notesLine != lines.end()) {
        const qsizetype at = notesLine - lines.begin();
        notes = lines.at(at).mid(6);
        for (qsizetype i = at + 1; i < lines.size(); ++i)
            notes += CrLf + lines.at(i);
        for (qsizetype i = 0; i < at; ++i)
            secNotes += lines.at(i) + CrLf;
    } else {
        secNotes = extra;
    }
    WipeLines(lines);
    // LastPass writes some line breaks as the four characters \r\n.
    const QString writtenBreak = QStringLiteral("\\r\\n");
    notes.replace(writtenBreak, CrLf, Qt::CaseInsensitive);
    secNotes.replace(writtenBreak, CrLf, Qt::CaseInsensitive);

    record->SetUUId(TUUID::FromInteger(std::uint32_t(row)));
    record->SetTitle(cell(columns.Name));
    record->SetDescription(description);
    record->SetTags(QStringLiteral("LastPass"));
    record->SetNotes(notes);
    record->SetSecNotes(secNotes);
    record->SetPassword(cell(columns.Password));
    record->SetUserName(cell(columns.UserName));
    record->SetURL(url);
    record->SetLoginSite(url);
    // Kept like a protected KeePass field, so the item becomes a secret account.
    if (const QString totp = cell(columns.Totp); !IsBlank(totp))
        record->AddHiddenField(QStringLiteral("TOTP"), totp);
    return record;
}

} // namespace

int LastPassIterations(const QString& text) {
    bool valid = false;
    const int iterations = text.trimmed().toInt(&valid);
    return valid ? iterations : LastPassDefaultIterations;
}

// ---------------------------------------------------------------- TLastPassRecord

TLastPassRecord::TLastPassRecord(TCommonLoader* loader, TDirectory* parent)
    : TImportedRecord(loader, nullptr, parent) {}

TLastPassRecord::TLastPassRecord(const TLastPassRecord& source, int index)
    : TImportedRecord(source, index), FHiddenFields(source.FHiddenFields) {}

TLastPassRecord::~TLastPassRecord() {
    WipeLines(FHiddenFields);
}

QString TLastPassRecord::GetColumnValue(int index) const {
    switch (index) {
    case 2:
        return u' ' + Description();
    case 3:
        return u' ' + LoginSite();
    default:
        return TImportedRecord::GetColumnValue(index);
    }
}

TVlxObjectType TLastPassRecord::GetVlxType() const {
    int kept = FKeptType.load();
    if (kept < 0) {
        TVlxObjectType type = TImportedRecord::GetVlxType();
        if (type == vlxAccount && !FHiddenFields.isEmpty())
            type = vlxAccountSec;
        kept = int(type);
        FKeptType.store(kept);
    }
    return TVlxObjectType(kept);
}

QString TLastPassRecord::GetHiddenFields(int index) const {
    return index >= 0 && index < FHiddenFields.size() ? FHiddenFields.at(index) : QString();
}

std::unique_ptr<TImportedRecord> TLastPassRecord::Clone(int index) const {
    return std::unique_ptr<TImportedRecord>(new TLastPassRecord(*this, index));
}

void TLastPassRecord::AddHiddenField(const QString& name, const QString& value) {
    FHiddenFields << name + u'=' + value;
}

// ---------------------------------------------------------------- header

bool CheckLastPassHeader(const TCSVFile& csv, TLastPassColumns& columns) {
    columns = TLastPassColumns();
    if (csv.RowCount() < 2)
        return false;
    const std::array<std::pair<QLatin1String, int*>, 8> names = {{
        {QLatin1String("url"), &columns.Url},
        {QLatin1String("username"), &columns.UserName},
        {QLatin1String("password"), &columns.Password},
        {QLatin1String("totp"), &columns.Totp},
        {QLatin1String("extra"), &columns.Extra},
        {QLatin1String("name"), &columns.Name},
        {QLatin1String("grouping"), &columns.Grouping},
        {QLatin1String("fav"), &columns.Fav},
    }};
    for (int column = 1; column <= std::min(8, csv.RowsColCount(1)); ++column) {
        const QString header = csv.AsString(1, column);
        for (const auto& [name, number] : names)
            if (header.compare(name, Qt::CaseInsensitive) == 0) {
                *number = column;
                break;
            }
    }
    int widest = 0;
    for (const auto& [name, number] : names) {
        // Older exports have no "totp" column.
        if (*number == 0 && number != &columns.Totp)
            return false;
        widest = std::max(widest, *number);
    }
    return csv.RowsColCount(2) >= widest;
}

// ---------------------------------------------------------------- TLastPassReader

TLastPassReader::TLastPassReader(const QString& fileName, const QString& passPhrase, int iterations)
    : FFileName(fileName.trimmed()), FPassPhrase(passPhrase.trimmed()), FIterations(iterations) {}

TLastPassReader::~TLastPassReader() {
    Oxa::WipeString(FPassPhrase);
}

void TLastPassReader::Close() {
    Oxa::WipeByteArray(FPlain.Bytes());
    FOpen = false;
}

bool TLastPassReader::Fail(TCommonLoader* loader, const QString& message) {
    FErrorMessage = message;
    if (loader && loader->OnError)
        loader->OnError(message);
    return false;
}

bool TLastPassReader::Open() {
    return FOpen || OpenFor(nullptr);
}

bool TLastPassReader::OpenFor(TCommonLoader* loader) {
    Close();
    FErrorMessage.clear();
    if (!QFileInfo::exists(FFileName))
        return Fail(loader, FileNotFoundText(FFileName));
    const auto cipherMessage = [this](int code) {
        return CryptoErrorText(code, true, FFileName, QString(), FFileName, FFileName);
    };
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(loader, cipherMessage(ceOpenFileError));
    Oxa::WipedBytes content(file.readAll());
    if (file.error() != QFileDevice::NoError)
        return Fail(loader, cipherMessage(ceReadError));

    if (FPassPhrase.isEmpty()) {
        FPlain.Bytes().swap(content.Bytes());
    } else {
        TOpenSSLCbcCrypto crypto;
        QBuffer stream(&content.Bytes());
        stream.open(QIODevice::ReadOnly);
        QByteArray cipher;
        int result = crypto.PrepareLastPass(FPassPhrase, QString::fromLatin1(LastPassSalt), stream,
                                            FIterations, cipher);
        if (result == 0)
            result = crypto.Decrypt(cipher, FPlain.Bytes());
        if (result != 0)
            return Fail(loader, cipherMessage(result));
    }
    FOpen = true;
    return true;
}

bool TLastPassReader::LoadTree(TCommonLoader& loader) {
    return ReadPass(loader, nullptr, true);
}

bool TLastPassReader::Load(TCommonLoader& loader, const QStringList* chosenFolders) {
    loader.Clear();
    return ReadPass(loader, chosenFolders, false);
}

bool TLastPassReader::ReadPass(TCommonLoader& loader, const QStringList* chosenFolders, bool foldersOnly) {
    const TPassState state(loader, foldersOnly ? lsLoadGroups : lsLoadEntries);
    FErrorMessage.clear();
    if (!FOpen && !OpenFor(&loader))
        return false;
    QString text;
    if (!DecodeUtf8(FPlain.Bytes(), text)) {
        Oxa::WipeString(text);
        return Fail(&loader, QStringLiteral("Wrong encoding.\r\nCannot load \"%1\"").arg(FFileName));
    }
    bool read = false;
    {
        TCSVFile csv;
        csv.SetSeparator(u',');
        csv.SetCSVText(text);
        // The document took its own share; the text can go before the rows are read.
        Oxa::WipeString(text);
        read = ReadRows(loader, csv, chosenFolders, foldersOnly);
        WipeCells(csv);
    }
    return read;
}

bool TLastPassReader::ReadRows(TCommonLoader& loader, const TCSVFile& csv, const QStringList* chosenFolders,
                               bool foldersOnly) {
    TLastPassColumns columns;
    if (!CheckLastPassHeader(csv, columns))
        return Fail(&loader, QStringLiteral("Invalid LastPass CSV file format"));
    const QString rootFolder = QString::fromLatin1(LastPassRootFolder);
    TGroupingFolders folders(*loader.RootDir());
    for (int row = 2; row <= csv.RowCount(); ++row) {
        if (IsBlankRow(csv, row))
            continue;
        const QString grouping = csv.AsString(row, columns.Grouping);
        // A blank grouping is the root folder in both passes.
        const QString folderName = IsBlank(grouping) ? rootFolder : grouping;
        if (chosenFolders && !chosenFolders->contains(folderName, Qt::CaseInsensitive))
            continue;
        TDirectory* folder = folders.Folder(folderName);
        if (foldersOnly)
            continue;
        folder->AddRecord(ReadItem(loader, csv, columns, row));
        if (loader.OnLoaderStatus)
            loader.OnLoaderStatus(&loader, true);
    }
    loader.RootDir()->CreateUniqueSubdirNames();
    return true;
}

TLastPassLoader::TLastPassLoader(const QString& fileName, const QString& passPhrase, int iterations)
    : TCommonLoader(fileName), FReader(fileName, passPhrase, iterations) {}

bool TLastPassLoader::LoadTree() {
    return FReader.LoadTree(*this);
}

bool TLastPassLoader::Load(QThread*) {
    // The reader empties the loader first, chosen folders included: keep their names.
    QStringList chosen;
    for (const TDirectory* folder : AllowedDirs())
        chosen << folder->Name();
    const bool loaded = FReader.Load(*this, chosen.isEmpty() ? nullptr : &chosen);
    FReader.Close();
    return loaded;
}

} // namespace Import
