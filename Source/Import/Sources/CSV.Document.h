#pragma once
// The in-memory CSV model shared by the CSV import and the LastPass reader: a
// parser that reads UTF-16 text cell by cell, a writer, a document of rows of
// cells, and TCSVFile with the 1-based accessors the readers use.
//
// Streams carry UTF-16 little-endian code units. A caller with a file in some
// other encoding decodes it first and hands over the text (CSVText).

#include <QBuffer>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

namespace Import {

// Delimiter, quote and output options shared by the parser, the writer and the document.
class TCSVHandler {
public:
    TCSVHandler();
    virtual ~TCSVHandler() = default;

    QChar Delimiter() const { return FDelimiter; }
    void SetDelimiter(QChar value);
    QChar QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(QChar value);
    const QString& LineEnding() const { return FLineEnding; }
    void SetLineEnding(const QString& value) { FLineEnding = value; }
    // Drop blanks around unquoted values.
    bool IgnoreOuterWhitespace() const { return FIgnoreOuterWhitespace; }
    void SetIgnoreOuterWhitespace(bool value) { FIgnoreOuterWhitespace = value; }
    // Quote values that begin or end with a blank or a tab on output.
    bool QuoteOuterWhitespace() const { return FQuoteOuterWhitespace; }
    void SetQuoteOuterWhitespace(bool value) { FQuoteOuterWhitespace = value; }
    // Pad rows to the widest after loading, and write that many cells per row.
    bool EqualColCountPerRow() const { return FEqualColCountPerRow; }
    void SetEqualColCountPerRow(bool value) { FEqualColCountPerRow = value; }

    void AssignCSVProperties(const TCSVHandler& source);

protected:
    void RefreshSpecialChars();
    // Only characters up to U+00FF can be special.
    bool IsSpecialChar(QChar c) const { return c.unicode() < 256 && FSpecialChars.test(c.unicode()); }

    QChar FDelimiter = u',';
    QChar FQuoteChar = u'"';
    QString FLineEnding = QStringLiteral("\r\n");
    std::bitset<256> FSpecialChars;
    QString FDoubleQuote;
    bool FIgnoreOuterWhitespace = false;
    bool FQuoteOuterWhitespace = true;
    bool FEqualColCountPerRow = true;
};

// Reads cells one by one. The input is held as UTF-16 code units in memory, so
// a cell without quotes is taken in one piece rather than character by character.
class TCSVParser : public TCSVHandler {
public:
    TCSVParser();

    // Reads the device from its beginning as UTF-16 little-endian code units.
    void SetSource(QIODevice* stream);
    void SetSource(const QString& text);
    void ResetParser();
    // The next cell into CurrentCellText; false at the end of the input.
    bool ParseNextCell();

    std::int32_t CurrentRow() const { return FCurrentRow; }
    std::int32_t CurrentCol() const { return FCurrentCol; }
    const QString& CurrentCellText() const { return FCellBuffer; }
    std::int32_t MaxColCount() const { return FMaxColCount; }

private:
    void ResetState();
    void ReadChar();
    void SkipLineBreak();
    void SkipDelimiterChar();
    void SkipBlanks();
    void ReadCell();
    void ReadQuotedCell();
    void ReadPlainTail();
    // Continues reading at position pos (the next unread code unit).
    void SeekTo(qsizetype pos);

    QString FSource;
    qsizetype FPos = 0; // next code unit to read
    bool FEndOfFile = true;
    bool FEndOfLine = false;
    char16_t FCurrentChar = 0;
    std::int32_t FCurrentRow = 0;
    std::int32_t FCurrentCol = -1;
    std::int32_t FMaxColCount = 0;
    QString FCellBuffer;
};

// Writes cells and rows as UTF-16 little-endian code units.
class TCSVBuilder : public TCSVHandler {
public:
    TCSVBuilder();

    // Null means the default output.
    void SetOutput(QIODevice* stream);
    void ResetBuilder();
    void AppendCell(const QString& value);
    void AppendRow();

    QBuffer& DefaultOutput() { return FDefaultOutput; }

private:
    QString QuoteValue(const QString& value) const;
    void WriteText(const QString& text);

    QIODevice* FOutputStream = nullptr;
    QBuffer FDefaultOutput;
    bool FNeedLeadingDelimiter = false;
};

// "\r\n", lone CR and lone LF each become lineEnding.
QString ReplaceLineEndings(const QString& text, const QString& lineEnding);

struct TCSVCell {
    QString Value;
};

class TCSVRow {
public:
    int ColCount() const { return int(FCells.size()); }
    void AddCell(const QString& value) { FCells.push_back({value}); }
    // A column beyond the count is a programming error.
    void InsertCell(int column, const QString& value);
    void RemoveCell(int column);
    bool HasCell(int column) const { return column >= 0 && column < ColCount(); }
    TCSVRow Clone() const { return *this; }
    // Drops trailing empty cells, keeping at least one.
    void TrimEmptyCells();
    void SetValuesLineEnding(const QString& lineEnding);
    // Overwrites the texts held only here, then removes the cells.
    void WipeCells();

    // Empty for a missing cell.
    const QString& CellValue(int column) const;
    // Grows the row with empty cells first.
    void SetCellValue(int column, const QString& value);
    void SetCellValue(int column, QString&& value);
    // Grows the row to at least count cells.
    void EnsureCell(int column);

private:
    std::vector<TCSVCell> FCells;
};

// Rows and columns count from 0 here.
class TCSVDocument : public TCSVHandler {
public:
    TCSVDocument();
    ~TCSVDocument() override;

    QString Cells(int column, int row) const;
    void SetCells(int column, int row, const QString& value);
    int RowCount() const { return int(FRows.size()); }
    int ColCount(int row) const { return HasRow(row) ? FRows[row].ColCount() : 0; }
    int MaxColCount() const;
    bool HasRow(int row) const { return row >= 0 && row < RowCount(); }
    bool HasCell(int column, int row) const { return HasRow(row) && FRows[row].HasCell(column); }
    const TCSVRow& Row(int row) const { return FRows.at(row); }

    void AddRow(const QString& firstCell = QString());
    void InsertRow(int row, const QString& firstCell = QString());
    void AddCell(int row, const QString& value);
    void InsertCell(int column, int row, const QString& value);
    void RemoveRow(int row);
    void RemoveCell(int column, int row);
    void ExchangeRows(int a, int b);
    void CloneRow(int row, int insertPos);
    void Clear() { FRows.clear(); }
    // Overwrites the cell texts held only here (a file's passwords), then clears.
    void WipeCells();

    int IndexOfCol(const QString& text, int row) const;
    int IndexOfRow(const QString& text, int column) const;
    void UnifyEmbeddedLineEndings();
    void RemoveTrailingEmptyCells();

    // The stream is read from its beginning as UTF-16 little-endian code units.
    void LoadFromStream(QIODevice* stream);
    // False when the file cannot be opened.
    bool LoadFromFile(const QString& fileName);
    void SaveToStream(QIODevice* stream);
    bool SaveToFile(const QString& fileName);

    QString CSVText();
    void SetCSVText(const QString& text);

private:
    static TCSVRow NewRow(const QString& firstCell);
    void EnsureRow(int row);
    TCSVParser& Parser();
    // Fills the document from a parser already given its source.
    void LoadFromParser(TCSVParser& parser);

    std::vector<TCSVRow> FRows;
    std::unique_ptr<TCSVParser> FParser;
    std::unique_ptr<TCSVBuilder> FBuilder;
};

// The document with 1-based accessors, row first.
class TCSVFile : public TCSVDocument {
public:
    QChar Separator() const { return Delimiter(); }
    void SetSeparator(QChar value) { SetDelimiter(value); }
    // Empty for a missing row or column.
    QString AsString(int row, int column) const { return Cells(column - 1, row - 1); }
    void SetAsString(int row, int column, const QString& value) { SetCells(column - 1, row - 1, value); }
    int RowsColCount(int row) const { return ColCount(row - 1); }
    // Each line followed by one line break.
    void LoadFromStrings(const QStringList& lines);
};

} // namespace Import
