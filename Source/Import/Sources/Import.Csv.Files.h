#pragma once
// CSV import with a field map: the parameters saying which column holds which
// record field (with separator, encoding, rows and note titles), the map file
// that keeps them, and the one-pass load of the rows into a plain loader.

#include "CommonLoader.h"
#include "IniFile.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace Import {

enum TCodePage { cpDefault, cpUTF8, cpUTF16 };

// The 31 fields a column can carry, in map order.
enum TCsvField : int {
    NameClm,
    DescriptionClm,
    Note1Clm,
    TagsClm,
    AddressClm,
    LoginClm,
    PasswordClm,
    SiteClm,
    Note2Clm,
    Note3Clm,
    Note4Clm,
    Note5Clm,
    Note6Clm,
    Note7Clm,
    Note8Clm,
    Note9Clm,
    NoteXClm,
    Tag2Clm,
    Tag3Clm,
    Tag4Clm,
    Tag5Clm,
    SecNote1Clm,
    SecNote2Clm,
    SecNote3Clm,
    SecNote4Clm,
    SecNote5Clm,
    SecNote6Clm,
    SecNote7Clm,
    SecNote8Clm,
    SecNote9Clm,
    SecNoteXClm,
};
constexpr int CsvFieldCount = 31;

// Note n (1 to 10), Tag n (2 to 5), Secret Note n (1 to 10).
constexpr TCsvField NoteField(int n) {
    return n == 1 ? Note1Clm : TCsvField(Note2Clm + n - 2);
}
constexpr TCsvField TagField(int n) {
    return TCsvField(Tag2Clm + n - 2);
}
constexpr TCsvField SecNoteField(int n) {
    return TCsvField(SecNote1Clm + n - 1);
}

struct TCsvFieldInfo {
    int MenuCode;       // the field menu's code for it
    const char* Label;  // how the field map grid names it, without blanks
    int LabelBlanks;    // blanks after the label in the grid header
    const char* MapKey; // key in the map file
};
const TCsvFieldInfo& CsvFieldInfo(TCsvField field);
// The field of a menu code; -1 for none.
int CsvFieldOfMenuCode(int code);

// Menu codes that are no field.
constexpr int CsvMenuNone = 0;
constexpr int CsvMenuStartRow = 9;
constexpr int CsvMenuEndRow = 10;
constexpr int CsvMenuClearRow = 25;

// Column letters: "A" to "Z", then "AA", "AB", ...; empty for none.
using TCsvColChars = std::array<QString, CsvFieldCount>;

struct TCsvColumns {
    std::int32_t SepIdx = 0; // 0 comma, 1 semicolon, 2 tab, -1 other
    std::int32_t CPIdx = 0;  // TCodePage
    // Column numbers from 1 (A); -1 for none.
    std::array<std::int32_t, CsvFieldCount> Clm{};

    bool operator==(const TCsvColumns&) const = default;
};

constexpr std::int32_t CsvRowsToTheEnd = 2147483647;

// Letters (ColChars, Separator, CodePage) and numbers (ColInts) say the same
// thing: Convert after changing the letters, Reconvert after changing the numbers.
struct TCsvParamRec {
    QChar Separator;
    TCodePage CodePage = cpDefault;
    // First row to read, from 1; -1 or 0: none given.
    std::int32_t StartRow = 0;
    // Last row to read; -1, 0 or CsvRowsToTheEnd: to the end.
    std::int32_t EndRow = 0;
    // Row 1 holds titles for the note columns.
    bool UseNoteTitles = false;
    TCsvColChars ColChars;
    TCsvColumns ColInts;

    // Everything empty: no separator, default code page, rows 0, no columns.
    void Init();
    // Letters and names to numbers and indexes.
    void Convert();
    // Numbers and indexes to letters and names.
    void Reconvert();
    void CheckRows();
    QString FirstRowStr() const;
    QString LastRowStr() const;

    const QString& Column(TCsvField field) const { return ColChars[field]; }
    // Sets the letters and the number together.
    void SetColumn(TCsvField field, const QString& letters) {
        ColChars[field] = letters;
        ColInts.Clm[field] = CharToInt(letters);
    }
    bool HasAnyColumn() const;

    static QString IntToChar(int column);
    // -1 for none or for anything but letters (at most three).
    static int CharToInt(const QString& letters);
    static QString AdjustClm(const QString& letters) { return letters; }

    bool operator==(const TCsvParamRec&) const = default;
};

QString SeparatorName(QChar separator);
QChar SeparatorFromName(const QString& name);
QString CodePageName(TCodePage codePage);
TCodePage CodePageFromName(const QString& name);

// A file that cannot be read as CSV.
class ECsvError : public std::runtime_error {
public:
    explicit ECsvError(const QString& message)
        : std::runtime_error(message.toStdString()), FMessage(message) {}
    const QString& Message() const noexcept { return FMessage; }

private:
    QString FMessage;
};
// Bytes not valid in the chosen encoding; the message names the row.
class ECsvEncodingError : public ECsvError {
public:
    using ECsvError::ECsvError;
};

// The file's text in the code page; a byte order mark overrides the choice.
// Raises ECsvEncodingError ("Row %d holds bytes that are not valid in ...").
// The separator only helps to count rows right in the message.
QString DecodeCsvBytes(const QByteArray& bytes, TCodePage codePage, QChar separator = u',');
// The code page "default" stands for here.
int DefaultCsvCodePage();

// Reads the rows chosen by the parameters into the loader's root folder, one
// record per row. Raises ECsvError when the file cannot be read and
// ECsvEncodingError (its message ending in "Try to change Code page.") when it
// cannot be decoded; records added before a failure stay.
bool LoadCsvFile(const QString& fileName, const TCsvParamRec& params, TCommonLoader& loader,
                 bool createSecret, const QString& extraTags);

inline const QString CsvMapSection = QStringLiteral("VLX Csv Map");
inline const QString CsvMapExtension = QStringLiteral("map");

void ReadCsvMap(const TIniFile& ini, TCsvParamRec& params);
// False, with the empty map and the message in error, when the file has no map section.
bool ReadCsvMapFile(const QString& fileName, TCsvParamRec& params, QString* error = nullptr);
void WriteCsvMap(TIniFile& ini, const TCsvParamRec& params);
// Other sections of the file stay. False when the file cannot be written.
bool WriteCsvMapFile(const QString& fileName, const TCsvParamRec& params);

// A CSV file read through a field map into a plain loader, in the one pass the
// source has (no folders to choose). Without a map the ready-made one whose
// header row the file begins with is taken.
class TCsvLoader : public TCommonLoader {
public:
    TCsvLoader(const QString& fileName, std::optional<TCsvParamRec> params, bool createSecret,
               const QString& extraTags);

    bool Load(QThread* thread) override;

private:
    std::optional<TCsvParamRec> FParams;
    bool FCreateSecret;
    QString FExtraTags;
};

} // namespace Import
