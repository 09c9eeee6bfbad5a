#include "Import.Csv.Files.h"

#include "Import.Csv.KnownMaps.h"

#include "CSV.Document.h"
#include "Oxa.AnsiCodePage.h"
#include "Oxa.Wipe.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace Import {

namespace {

const TCsvFieldInfo FieldInfos[CsvFieldCount] = {
    {1, "Name", 5, "Name column"},
    {2, "Description", 1, "Description column"},
    {3, "Note", 5, "Note column"},
    {4, "Tags", 6, "Tags column"},
    {5, "Address", 2, "Address column"},
    {6, "Login", 5, "Login column"},
    {7, "Password", 1, "Password column"},
    {8, "Login Site", 1, "Login site column"},
    {12, "Note 2", 3, "Note 2 column"},
    {13, "Note 3", 3, "Note 3 column"},
    {14, "Note 4", 3, "Note 4 column"},
    {15, "Note 5", 3, "Note 5 column"},
    {16, "Note 6", 3, "Note 6 column"},
    {17, "Note 7", 3, "Note 7 column"},
    {18, "Note 8", 3, "Note 8 column"},
    {19, "Note 9", 3, "Note 9 column"},
    {20, "Note 10", 2, "Note 10 column"},
    {21, "Tag 2", 5, "Tag 2 column"},
    {22, "Tag 3", 5, "Tag 3 column"},
    {23, "Tag 4", 5, "Tag 4 column"},
    {24, "Tag 5", 5, "Tag 5 column"},
    {31, "Sec Note", 5, "Secret Note column"},
    {32, "Sec Note 2", 3, "Secret Note 2 column"},
    {33, "Sec Note 3", 3, "Secret Note 3 column"},
    {34, "Sec Note 4", 3, "Secret Note 4 column"},
    {35, "Sec Note 5", 3, "Secret Note 5 column"},
    {36, "Sec Note 6", 3, "Secret Note 6 column"},
    {37, "Sec Note 7", 3, "Secret Note 7 column"},
    {38, "Sec Note 8", 3, "Secret Note 8 column"},
    {39, "Sec Note 9", 3, "Secret Note 9 column"},
    {40, "Sec Note 10", 2, "Secret Note 10 column"},
};

// The order in which the map file lists the column keys.
const TCsvField MapKeyOrder[CsvFieldCount] = {
    NameClm,     DescriptionClm, TagsClm,     AddressClm,  LoginClm,    PasswordClm, SiteClm,     Note1Clm,
    Note2Clm,    Note3Clm,       Note4Clm,    Note5Clm,    Note6Clm,    Note7Clm,    Note8Clm,    Note9Clm,
    NoteXClm,    Tag2Clm,        Tag3Clm,     Tag4Clm,     Tag5Clm,     SecNote2Clm, SecNote3Clm, SecNote4Clm,
    SecNote5Clm, SecNote6Clm,    SecNote7Clm, SecNote8Clm, SecNote9Clm, SecNoteXClm, SecNote1Clm,
};

constexpr int MaxColumnLetters = 3;

bool IsBlank(const QString& text) {
    for (QChar c : text)
        if (c.unicode() > 32)
            return false;
    return true;
}

// The Delphi-style trim: characters up to U+0020 at both ends.
QString TrimText(const QString& text) {
    qsizetype start = 0, end = text.size();
    while (start < end && text[start].unicode() <= 32)
        ++start;
    while (end > start && text[end - 1].unicode() <= 32)
        --end;
    return start == 0 && end == text.size() ? text : text.mid(start, end - start);
}

QString QuoteTag(const QString& tag) {
    QString inner = tag;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

QString AddTag(const QString& list, const QString& tag) {
    if (tag.isEmpty())
        return list;
    return IsBlank(list) ? tag : list + QStringLiteral(", ") + tag;
}

// The leading letters of a map value, upper-cased ("b" and "B " read as "B").
QString LeadingLetters(const QString& value) {
    QString letters;
    for (QChar c : value.trimmed()) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')))
            break;
        letters += QChar(u >= u'a' ? u - 32 : u);
    }
    return letters;
}

// The row of the document that the end of the text lies in, counted from 1.
int RowOfTextEnd(const QString& text, QChar separator) {
    TCSVDocument doc;
    doc.SetDelimiter(separator);
    doc.SetCSVText(text + u'x'); // the row under way counts too
    return std::max(1, doc.RowCount());
}

} // namespace

// --------------------------------------------------------------------- fields

const TCsvFieldInfo& CsvFieldInfo(TCsvField field) {
    return FieldInfos[field];
}

int CsvFieldOfMenuCode(int code) {
    for (int i = 0; i < CsvFieldCount; ++i)
        if (FieldInfos[i].MenuCode == code)
            return i;
    return -1;
}

// -------------------------------------------------------------- TCsvParamRec

void TCsvParamRec::Init() {
    *this = TCsvParamRec();
    Separator = QChar(0);
}

void TCsvParamRec::Convert() {
    ColInts.SepIdx = Separator == u'\t' ? 2 : Separator == u',' ? 0 : Separator == u';' ? 1 : -1;
    ColInts.CPIdx = CodePage;
    for (int i = 0; i < CsvFieldCount; ++i)
        ColInts.Clm[i] = CharToInt(ColChars[i]);
}

void TCsvParamRec::Reconvert() {
    switch (ColInts.SepIdx) {
    case 1:
        Separator = u';';
        break;
    case 2:
        Separator = u'\t';
        break;
    default:
        Separator = u',';
    }
    CodePage = ColInts.CPIdx >= cpDefault && ColInts.CPIdx <= cpUTF16 ? TCodePage(ColInts.CPIdx) : cpDefault;
    for (int i = 0; i < CsvFieldCount; ++i)
        ColChars[i] = IntToChar(ColInts.Clm[i]);
}

void TCsvParamRec::CheckRows() {
    if (StartRow < 0 && EndRow < 0)
        return;
    if (StartRow == 0)
        StartRow = -1;
    if (UseNoteTitles && StartRow == 1)
        StartRow = 2;
    if (EndRow == 0)
        EndRow = -1;
    if (EndRow > 0 && EndRow < StartRow)
        EndRow = -1;
}

QString TCsvParamRec::FirstRowStr() const {
    return StartRow <= 0 ? QString() : QString::number(StartRow);
}

QString TCsvParamRec::LastRowStr() const {
    return EndRow <= 0 || EndRow == CsvRowsToTheEnd ? QString() : QString::number(EndRow);
}

bool TCsvParamRec::HasAnyColumn() const {
    return std::any_of(ColInts.Clm.begin(), ColInts.Clm.end(), [](std::int32_t c) { return c > 0; });
}

QString TCsvParamRec::IntToChar(int column) {
    QString letters;
    for (int n = column; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

int TCsvParamRec::CharToInt(const QString& letters) {
    if (letters.isEmpty() || letters.size() > MaxColumnLetters)
        return -1;
    int column = 0;
    for (QChar c : letters) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            return -1;
        column = column * 26 + (u - u'A' + 1);
    }
    return column;
}

// --------------------------------------------------------------------- names

QString SeparatorName(QChar separator) {
    if (separator == u';')
        return QStringLiteral("semicolon");
    if (separator == u'\t')
        return QStringLiteral("tab");
    return QStringLiteral("comma");
}

QChar SeparatorFromName(const QString& name) {
    const QString key = name.trimmed();
    if (key.compare(QStringLiteral("semicolon"), Qt::CaseInsensitive) == 0)
        return u';';
    if (key.compare(QStringLiteral("tab"), Qt::CaseInsensitive) == 0)
        return u'\t';
    return u',';
}

QString CodePageName(TCodePage codePage) {
    switch (codePage) {
    case cpUTF8:
        return QStringLiteral("UTF-8");
    case cpUTF16:
        return QStringLiteral("UTF-16");
    default:
        return QStringLiteral("default");
    }
}

TCodePage CodePageFromName(const QString& name) {
    const QString key = name.trimmed();
    if (key.compare(QStringLiteral("UTF-8"), Qt::CaseInsensitive) == 0)
        return cpUTF8;
    if (key.startsWith(QStringLiteral("UTF-16"), Qt::CaseInsensitive))
        return cpUTF16;
    return cpDefault;
}

// ------------------------------------------------------------------ decoding

int DefaultCsvCodePage() {
    return Oxa::SystemAnsiCodePage();
}

QString DecodeCsvBytes(const QByteArray& bytes, TCodePage codePage, QChar separator) {
    int windowsCodePage = codePage == cpUTF8    ? Oxa::CodePageUtf8
                          : codePage == cpUTF16 ? Oxa::CodePageUtf16Le
                                                : DefaultCsvCodePage();
    qsizetype skip = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        windowsCodePage = Oxa::CodePageUtf8;
        skip = 3;
    } else if (bytes.startsWith("\xFF\xFE")) {
        windowsCodePage = Oxa::CodePageUtf16Le;
        skip = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        windowsCodePage = Oxa::CodePageUtf16Be;
        skip = 2;
    }
    // Without the mark; a shared copy, not a new one, when there is none.
    const QByteArray body = skip ? bytes.mid(skip) : bytes;
    Oxa::TDecodeResult result = Oxa::DecodeCodePage(body, windowsCodePage);
    if (!result.Ok) {
        const int row = RowOfTextEnd(result.Text, separator);
        Oxa::WipeString(result.Text);
        throw ECsvEncodingError(QStringLiteral("Row %1 holds bytes that are not valid in %2")
                                    .arg(row)
                                    .arg(Oxa::CodePageDisplayName(windowsCodePage)));
    }
    return std::move(result.Text);
}

// -------------------------------------------------------------------- loader

namespace {

// Turns rows into records, one row at a time, so that a file need not be
// held as a whole document of cells next to its records.
class TCsvRowLoader {
public:
    TCsvRowLoader(const TCsvParamRec& params, const QString& fileName, TCommonLoader& loader,
                  bool createSecret, const QString& extraTags)
        : FParams(params), FLoader(loader), FCreateSecret(createSecret),
          FBaseName(QFileInfo(fileName).completeBaseName()), FExtraTags(TrimText(extraTags)) {
        FParams.Convert();
        // A row that gives the note titles is never a record, also without a start row.
        FFirstRow = FParams.StartRow >= 2 ? FParams.StartRow : 1;
        if (FParams.UseNoteTitles)
            FFirstRow = std::max(FFirstRow, 2);
        FLastRow = FParams.EndRow <= 0 ? CsvRowsToTheEnd : FParams.EndRow;
        FTitledNotes = FParams.UseNoteTitles && FFirstRow > 1;
        for (int k = 1; k <= 10; ++k) {
            if (FParams.ColInts.Clm[NoteField(k)] > 0)
                FNotes.push_back({k, FParams.ColInts.Clm[NoteField(k)], QString()});
            if (FParams.ColInts.Clm[SecNoteField(k)] > 0)
                FSecNotes.push_back({k, FParams.ColInts.Clm[SecNoteField(k)], QString()});
        }
        FOldState = loader.LoadState();
        if (FOldState == lsNone)
            loader.SetLoadState(lsLoadEntries);
    }
    ~TCsvRowLoader() { FLoader.SetLoadState(FOldState); }
    TCsvRowLoader(const TCsvRowLoader&) = delete;
    TCsvRowLoader& operator=(const TCsvRowLoader&) = delete;

    // True once no later row can be read.
    bool Past(int row) const { return row > FLastRow; }
    // Row r (from 1); cells[0] is column A.
    void Row(int r, const std::vector<QString>& cells);

private:
    struct TNoteColumn {
        int Number; // k of "k: value"
        int Column;
        QString Title;
    };
    static const QString& Cell(const std::vector<QString>& cells, int column) {
        static const QString none;
        return column > 0 && column <= int(cells.size()) ? cells[column - 1] : none;
    }
    const QString& Cell(const std::vector<QString>& cells, TCsvField field) const {
        return Cell(cells, FParams.ColInts.Clm[field]);
    }
    QString NoteText(const std::vector<QString>& cells, const std::vector<TNoteColumn>& columns) const;

    TCsvParamRec FParams;
    TCommonLoader& FLoader;
    bool FCreateSecret;
    QString FBaseName;
    QString FExtraTags;
    int FFirstRow = 1;
    int FLastRow = CsvRowsToTheEnd;
    bool FTitledNotes = false;
    std::vector<TNoteColumn> FNotes, FSecNotes;
    TLoadState FOldState = lsNone;
};

QString TCsvRowLoader::NoteText(const std::vector<QString>& cells,
                                const std::vector<TNoteColumn>& columns) const {
    QString text;
    for (const TNoteColumn& note : columns) {
        QString value = TrimText(Cell(cells, note.Column));
        // An empty cell adds nothing, not even its title.
        if (value.isEmpty())
            continue;
        if (value.contains(u'\\'))
            value.replace(QStringLiteral("\\r\\n"), QStringLiteral("\r\n"), Qt::CaseInsensitive);
        QString line;
        if (FTitledNotes && !note.Title.isEmpty())
            line = note.Title + QStringLiteral(": ") + value;
        else if (note.Number > 1)
            line = QString::number(note.Number) + QStringLiteral(": ") + value;
        else
            line = value;
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += line;
    }
    return text;
}

void TCsvRowLoader::Row(int r, const std::vector<QString>& cells) {
    if (r == 1 && FParams.UseNoteTitles) {
        for (TNoteColumn& note : FNotes)
            note.Title = TrimText(Cell(cells, note.Column));
        for (TNoteColumn& note : FSecNotes)
            note.Title = TrimText(Cell(cells, note.Column));
    }
    if (r < FFirstRow || r > FLastRow)
        return;
    QString name = Cell(cells, NameClm);
    const QString& description = Cell(cells, DescriptionClm);
    const QString& address = Cell(cells, AddressClm);
    const QString& login = Cell(cells, LoginClm);
    const QString& password = Cell(cells, PasswordClm);
    const QString& site = Cell(cells, SiteClm);
    const QString& tagsCell = Cell(cells, TagsClm);
    QString tags = IsBlank(tagsCell) ? QString() : QuoteTag(tagsCell);
    const QString noteLines = NoteText(cells, FNotes);
    QString secNoteLines = NoteText(cells, FSecNotes);
    for (int n = 2; n <= 5; ++n) {
        const QString tag = TrimText(Cell(cells, TagField(n)));
        if (!tag.isEmpty())
            tags = AddTag(tags, QuoteTag(tag));
    }
    // Padding rows of spreadsheets hold blanks at most.
    if (IsBlank(name) && IsBlank(description) && noteLines.isEmpty() && tags.isEmpty() && IsBlank(address) &&
        IsBlank(login) && IsBlank(password) && IsBlank(site) && secNoteLines.isEmpty())
        return;
    tags = AddTag(FExtraTags, tags);
    if (name.isEmpty())
        name = FBaseName + QStringLiteral(" - Line ") + QString::number(r);

    auto record = std::make_unique<TImportedRecord>(&FLoader, nullptr, nullptr);
    record->SetUUId(TUUID::FromInteger(std::uint32_t(r)));
    record->SetTitle(name);
    record->SetDescription(description);
    if (!tags.isEmpty())
        record->SetTags(tags);
    record->SetNotes(noteLines);
    record->SetPassword(password);
    record->SetUserName(login);
    record->SetURL(address);
    record->SetLoginSite(site);
    record->SetSecNotes(secNoteLines);
    if (FCreateSecret) {
        if (IsBlank(secNoteLines)) {
            record->SetSecNotes(noteLines);
            record->SetNotes(QString());
        }
        record->SetVlxType(VLX::vlxAccountSec);
    }
    Oxa::WipeString(secNoteLines);
    FLoader.RootDir()->AddRecord(std::move(record));
    if (FLoader.OnLoaderStatus)
        FLoader.OnLoaderStatus(&FLoader, true);
}

} // namespace

bool LoadCsvFile(const QString& fileName, const TCsvParamRec& params, TCommonLoader& loader,
                 bool createSecret, const QString& extraTags) {
    TCsvParamRec p = params;
    p.Convert();
    const QChar separator = p.Separator.isNull() ? QChar(u',') : p.Separator;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ECsvError(QStringLiteral("Cannot open \"%1\": %2").arg(fileName, file.errorString()));
    Oxa::WipedBytes bytes(file.readAll());
    file.close();
    QString text;
    try {
        text = DecodeCsvBytes(bytes.Bytes(), p.CodePage, separator);
    } catch (const ECsvEncodingError& e) {
        throw ECsvEncodingError(e.Message() + QStringLiteral(".\r\nTry to change Code page."));
    }
    Oxa::WipeByteArray(bytes.Bytes());

    // Row by row: the cells of one row live only until its record is made.
    TCsvRowLoader rows(p, fileName, loader, createSecret, extraTags);
    TCSVParser parser;
    parser.SetDelimiter(separator);
    parser.SetSource(text);
    std::vector<QString> cells;
    int row = 0; // the parser's, from 0
    bool any = false;
    while (parser.ParseNextCell()) {
        if (parser.CurrentRow() != row) {
            rows.Row(row + 1, cells);
            for (QString& cell : cells)
                Oxa::WipeString(cell);
            cells.clear();
            row = parser.CurrentRow();
            if (rows.Past(row + 1))
                break;
        }
        const int column = parser.CurrentCol();
        if (column >= int(cells.size()))
            cells.resize(column + 1);
        cells[column] = parser.CurrentCellText();
        any = true;
    }
    if (any && !rows.Past(row + 1))
        rows.Row(row + 1, cells);
    for (QString& cell : cells)
        Oxa::WipeString(cell);
    parser.SetSource(QString());
    Oxa::WipeString(text);
    return true;
}

// ------------------------------------------------------------------ map files

void ReadCsvMap(const TIniFile& ini, TCsvParamRec& params) {
    const QString& s = CsvMapSection;
    params.Init();
    params.Separator = SeparatorFromName(ini.ReadString(s, QStringLiteral("Field separator"), QString()));
    params.CodePage = CodePageFromName(ini.ReadString(s, QStringLiteral("Encoding"), QString()));
    params.StartRow = ini.ReadInteger(s, QStringLiteral("Start row"), -1);
    params.EndRow = ini.ReadInteger(s, QStringLiteral("End row"), -1);
    params.UseNoteTitles = ini.ReadBool(s, QStringLiteral("Used Note Titles"), false);
    if (!params.UseNoteTitles && !ini.ReadString(s, QStringLiteral("Titles row"), QString()).isEmpty())
        params.UseNoteTitles = true;
    params.CheckRows();
    for (int i = 0; i < CsvFieldCount; ++i)
        params.ColChars[i] =
            LeadingLetters(ini.ReadString(s, QString::fromLatin1(FieldInfos[i].MapKey), QString()))
                .left(MaxColumnLetters);
    params.Convert();
}

bool ReadCsvMapFile(const QString& fileName, TCsvParamRec& params, QString* error) {
    TIniFile ini;
    ini.Load(fileName);
    if (ini.ReadSection(CsvMapSection).isEmpty()) {
        params.Init();
        if (error)
            *error = QStringLiteral("File \"%1\" is not CSV file map.").arg(fileName);
        return false;
    }
    ReadCsvMap(ini, params);
    return true;
}

void WriteCsvMap(TIniFile& ini, const TCsvParamRec& params) {
    TCsvParamRec p = params;
    p.Reconvert();
    const QString& s = CsvMapSection;
    ini.WriteString(s, QStringLiteral("Field separator"), SeparatorName(p.Separator));
    ini.WriteString(s, QStringLiteral("Encoding"), CodePageName(p.CodePage));
    ini.WriteString(s, QStringLiteral("Start row"), p.FirstRowStr());
    ini.WriteString(s, QStringLiteral("End row"), p.LastRowStr());
    ini.WriteBool(s, QStringLiteral("Used Note Titles"), p.UseNoteTitles);
    for (TCsvField field : MapKeyOrder)
        ini.WriteString(s, QString::fromLatin1(FieldInfos[field].MapKey), p.ColChars[field]);
}

bool WriteCsvMapFile(const QString& fileName, const TCsvParamRec& params) {
    TIniFile ini;
    ini.Load(fileName); // a new file is fine
    WriteCsvMap(ini, params);
    return ini.Save(fileName);
}

TCsvLoader::TCsvLoader(const QString& fileName, std::optional<TCsvParamRec> params, bool createSecret,
                       const QString& extraTags)
    : TCommonLoader(fileName), FParams(std::move(params)), FCreateSecret(createSecret),
      FExtraTags(extraTags.trimmed()) {}

bool TCsvLoader::Load(QThread*) {
    if (!FParams) {
        if (const std::optional<TKnownCsvMap> known = FindKnownCsvMap(Filename())) {
            FParams = known->Params;
        } else {
            ShowError(QStringLiteral("No field map for \"%1\": its first row is no known export's header.")
                          .arg(Filename()));
            return false;
        }
    }
    try {
        return LoadCsvFile(Filename(), *FParams, *this, FCreateSecret, FExtraTags);
    } catch (const ECsvEncodingError& error) {
        ShowError(
            QStringLiteral("Wrong encoding.\r\nCannot load \"%1\"\r\n%2").arg(Filename(), error.Message()));
    } catch (const ECsvError& error) {
        ShowError(error.Message());
    }
    // Rows read before the failure are no preview.
    Clear();
    return false;
}

} // namespace Import
