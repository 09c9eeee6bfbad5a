#include "CSV.Document.h"

#include "Oxa.Wipe.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <stdexcept>

namespace Import {

namespace {

constexpr char16_t CR = u'\r';
constexpr char16_t LF = u'\n';

// A stream's bytes, from its beginning, as UTF-16 little-endian code units. A
// last odd byte is no code unit.
QString ReadUtf16Le(QIODevice* stream) {
    if (!stream)
        return QString();
    if (!stream->isSequential())
        stream->seek(0);
    const QByteArray bytes = stream->readAll();
    QString text(bytes.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(bytes.constData(), text.size(), text.data());
    return text;
}

bool IsBlankOrTab(QChar c) {
    return c == u' ' || c == u'\t';
}

} // namespace

// ---------------------------------------------------------------- TCSVHandler

TCSVHandler::TCSVHandler() {
    RefreshSpecialChars();
}

void TCSVHandler::SetDelimiter(QChar value) {
    FDelimiter = value;
    RefreshSpecialChars();
}

void TCSVHandler::SetQuoteChar(QChar value) {
    FQuoteChar = value;
    RefreshSpecialChars();
}

void TCSVHandler::RefreshSpecialChars() {
    FDoubleQuote = QString(2, FQuoteChar);
    FSpecialChars.reset();
    for (QChar c : {QChar(CR), QChar(LF), FDelimiter, FQuoteChar})
        if (c.unicode() < 256)
            FSpecialChars.set(c.unicode());
}

void TCSVHandler::AssignCSVProperties(const TCSVHandler& source) {
    FDelimiter = source.FDelimiter;
    FQuoteChar = source.FQuoteChar;
    FLineEnding = source.FLineEnding;
    FIgnoreOuterWhitespace = source.FIgnoreOuterWhitespace;
    FQuoteOuterWhitespace = source.FQuoteOuterWhitespace;
    FEqualColCountPerRow = source.FEqualColCountPerRow;
    RefreshSpecialChars();
}

// ----------------------------------------------------------------- TCSVParser

TCSVParser::TCSVParser() = default;

void TCSVParser::SetSource(QIODevice* stream) {
    FSource = ReadUtf16Le(stream);
    ResetParser();
}

void TCSVParser::SetSource(const QString& text) {
    FSource = text;
    ResetParser();
}

void TCSVParser::ResetState() {
    FCurrentRow = 0;
    FCurrentCol = -1;
    FMaxColCount = 0;
    FCellBuffer.clear();
    FCurrentChar = 0;
    FEndOfLine = false;
}

void TCSVParser::ResetParser() {
    ResetState();
    FPos = 0;
    FEndOfFile = false;
    ReadChar();
}

void TCSVParser::ReadChar() {
    if (FPos < FSource.size()) {
        FCurrentChar = FSource.constData()[FPos++].unicode();
    } else {
        FCurrentChar = 0;
        FEndOfFile = true;
    }
    FEndOfLine = FCurrentChar == LF || FCurrentChar == CR;
}

void TCSVParser::SeekTo(qsizetype pos) {
    FPos = pos;
    ReadChar();
}

void TCSVParser::SkipLineBreak() {
    if (FCurrentChar == CR)
        ReadChar();
    if (FCurrentChar == LF)
        ReadChar();
}

void TCSVParser::SkipDelimiterChar() {
    if (FCurrentChar == FDelimiter.unicode())
        ReadChar();
}

void TCSVParser::SkipBlanks() {
    while (FCurrentChar == u' ')
        ReadChar();
}

bool TCSVParser::ParseNextCell() {
    if (FEndOfLine || FEndOfFile)
        FMaxColCount = std::max(FMaxColCount, FCurrentCol + 1);
    if (FEndOfFile)
        return false;
    if (FEndOfLine) {
        SkipLineBreak();
        if (FEndOfFile)
            return false;
        FCurrentCol = 0;
        ++FCurrentRow;
    } else {
        ++FCurrentCol;
    }
    if (FCurrentCol > 0)
        SkipDelimiterChar();
    ReadCell();
    return true;
}

void TCSVParser::ReadCell() {
    FCellBuffer.clear();
    if (FIgnoreOuterWhitespace)
        SkipBlanks();
    if (!FEndOfFile && FCurrentChar == FQuoteChar.unicode())
        ReadQuotedCell();
    else
        ReadPlainTail();
}

void TCSVParser::ReadQuotedCell() {
    const QChar* data = FSource.constData();
    const qsizetype size = FSource.size();
    const char16_t quote = FQuoteChar.unicode();
    ReadChar(); // the opening quote
    for (;;) {
        while (!FEndOfFile && FCurrentChar != quote) {
            if (FEndOfLine) {
                FCellBuffer += FLineEnding;
                SkipLineBreak();
                continue;
            }
            // Everything up to the next quote or line break in one piece.
            const qsizetype start = FPos - 1;
            qsizetype i = FPos;
            while (i < size && data[i] != quote && data[i] != CR && data[i] != LF)
                ++i;
            FCellBuffer.append(data + start, i - start);
            SeekTo(i);
        }
        if (FEndOfFile)
            break;
        ReadChar(); // the character after the quote
        if (FEndOfFile || FCurrentChar != quote)
            break;
        FCellBuffer += FQuoteChar; // a doubled quote
        ReadChar();
    }
    ReadPlainTail();
}

void TCSVParser::ReadPlainTail() {
    if (FEndOfFile)
        return;
    const QChar* data = FSource.constData();
    const qsizetype size = FSource.size();
    const char16_t delimiter = FDelimiter.unicode();
    const qsizetype start = FPos - 1;
    qsizetype i = start;
    while (i < size && data[i] != delimiter && data[i] != CR && data[i] != LF)
        ++i;
    QStringView piece(data + start, i - start);
    if (FIgnoreOuterWhitespace)
        while (!piece.isEmpty() && IsBlankOrTab(piece.back()))
            piece.chop(1);
    if (!piece.isEmpty()) {
        if (FCellBuffer.isEmpty())
            FCellBuffer = piece.toString();
        else
            FCellBuffer.append(piece);
    }
    SeekTo(i);
}

// ---------------------------------------------------------------- TCSVBuilder

TCSVBuilder::TCSVBuilder() {
    FDefaultOutput.open(QIODevice::ReadWrite);
    FOutputStream = &FDefaultOutput;
}

void TCSVBuilder::SetOutput(QIODevice* stream) {
    FOutputStream = stream ? stream : &FDefaultOutput;
    ResetBuilder();
}

void TCSVBuilder::ResetBuilder() {
    if (FOutputStream == &FDefaultOutput) {
        FDefaultOutput.buffer().clear();
        FDefaultOutput.seek(0);
    }
    FNeedLeadingDelimiter = false;
}

void TCSVBuilder::AppendCell(const QString& value) {
    if (FNeedLeadingDelimiter)
        WriteText(QString(FDelimiter));
    WriteText(QuoteValue(ReplaceLineEndings(value, FLineEnding)));
    FNeedLeadingDelimiter = true;
}

void TCSVBuilder::AppendRow() {
    WriteText(FLineEnding);
    FNeedLeadingDelimiter = false;
}

QString TCSVBuilder::QuoteValue(const QString& value) const {
    bool quote = !value.isEmpty() && FQuoteOuterWhitespace &&
                 (IsBlankOrTab(value.front()) || IsBlankOrTab(value.back()));
    for (qsizetype i = 0; !quote && i < value.size(); ++i)
        quote = IsSpecialChar(value[i]);
    if (!quote)
        return value;
    QString inner = value;
    inner.replace(FQuoteChar, FDoubleQuote);
    return FQuoteChar + inner + FQuoteChar;
}

void TCSVBuilder::WriteText(const QString& text) {
    if (text.isEmpty())
        return;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    FOutputStream->write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
#else
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
    FOutputStream->write(bytes);
#endif
}

QString ReplaceLineEndings(const QString& text, const QString& lineEnding) {
    if (!text.contains(CR) && !text.contains(LF))
        return text;
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == CR) {
            result += lineEnding;
            if (i + 1 < text.size() && text[i + 1] == LF)
                ++i;
        } else if (c == LF) {
            result += lineEnding;
        } else {
            result += c;
        }
    }
    return result;
}

// -------------------------------------------------------------------- TCSVRow

void TCSVRow::InsertCell(int column, const QString& value) {
    if (column < 0 || column > ColCount())
        throw std::out_of_range("TCSVRow::InsertCell: column out of range");
    FCells.insert(FCells.begin() + column, TCSVCell{value});
}

void TCSVRow::RemoveCell(int column) {
    if (HasCell(column))
        FCells.erase(FCells.begin() + column);
}

void TCSVRow::TrimEmptyCells() {
    while (FCells.size() > 1 && FCells.back().Value.isEmpty())
        FCells.pop_back();
}

void TCSVRow::SetValuesLineEnding(const QString& lineEnding) {
    for (TCSVCell& cell : FCells)
        cell.Value = ReplaceLineEndings(cell.Value, lineEnding);
}

void TCSVRow::WipeCells() {
    for (TCSVCell& cell : FCells)
        Oxa::WipeString(cell.Value);
    FCells.clear();
}

const QString& TCSVRow::CellValue(int column) const {
    static const QString empty;
    return HasCell(column) ? FCells[column].Value : empty;
}

void TCSVRow::EnsureCell(int column) {
    if (column >= ColCount())
        FCells.resize(column + 1);
}

void TCSVRow::SetCellValue(int column, const QString& value) {
    EnsureCell(column);
    FCells[column].Value = value;
}

void TCSVRow::SetCellValue(int column, QString&& value) {
    EnsureCell(column);
    FCells[column].Value = std::move(value);
}

// --------------------------------------------------------------- TCSVDocument

TCSVDocument::TCSVDocument() = default;
TCSVDocument::~TCSVDocument() = default;

QString TCSVDocument::Cells(int column, int row) const {
    return HasRow(row) ? FRows[row].CellValue(column) : QString();
}

void TCSVDocument::SetCells(int column, int row, const QString& value) {
    if (column < 0 || row < 0)
        return;
    EnsureRow(row);
    FRows[row].SetCellValue(column, value);
}

int TCSVDocument::MaxColCount() const {
    int result = 0;
    for (const TCSVRow& row : FRows)
        result = std::max(result, row.ColCount());
    return result;
}

TCSVRow TCSVDocument::NewRow(const QString& firstCell) {
    TCSVRow row;
    if (!firstCell.isEmpty())
        row.AddCell(firstCell);
    return row;
}

void TCSVDocument::EnsureRow(int row) {
    while (RowCount() <= row)
        FRows.emplace_back();
}

void TCSVDocument::AddRow(const QString& firstCell) {
    FRows.push_back(NewRow(firstCell));
}

void TCSVDocument::InsertRow(int row, const QString& firstCell) {
    if (HasRow(row))
        FRows.insert(FRows.begin() + row, NewRow(firstCell));
    else
        AddRow(firstCell);
}

void TCSVDocument::AddCell(int row, const QString& value) {
    if (row < 0)
        return;
    EnsureRow(row);
    FRows[row].AddCell(value);
}

void TCSVDocument::InsertCell(int column, int row, const QString& value) {
    if (row < 0)
        return;
    EnsureRow(row);
    FRows[row].InsertCell(column, value);
}

void TCSVDocument::RemoveRow(int row) {
    if (HasRow(row))
        FRows.erase(FRows.begin() + row);
}

void TCSVDocument::RemoveCell(int column, int row) {
    if (HasRow(row))
        FRows[row].RemoveCell(column);
}

void TCSVDocument::ExchangeRows(int a, int b) {
    if (HasRow(a) && HasRow(b))
        std::swap(FRows[a], FRows[b]);
}

void TCSVDocument::CloneRow(int row, int insertPos) {
    if (!HasRow(row))
        return;
    TCSVRow clone = FRows[row].Clone();
    if (HasRow(insertPos)) {
        FRows.insert(FRows.begin() + insertPos, std::move(clone));
    } else {
        EnsureRow(insertPos - 1);
        FRows.push_back(std::move(clone));
    }
}

void TCSVDocument::WipeCells() {
    for (TCSVRow& row : FRows)
        row.WipeCells();
    Clear();
}

int TCSVDocument::IndexOfCol(const QString& text, int row) const {
    if (!HasRow(row))
        return -1;
    for (int c = 0; c < FRows[row].ColCount(); ++c)
        if (FRows[row].CellValue(c) == text)
            return c;
    return -1;
}

int TCSVDocument::IndexOfRow(const QString& text, int column) const {
    for (int r = 0; r < RowCount(); ++r)
        if (FRows[r].HasCell(column) && FRows[r].CellValue(column) == text)
            return r;
    return -1;
}

void TCSVDocument::UnifyEmbeddedLineEndings() {
    for (TCSVRow& row : FRows)
        row.SetValuesLineEnding(FLineEnding);
}

void TCSVDocument::RemoveTrailingEmptyCells() {
    for (TCSVRow& row : FRows)
        row.TrimEmptyCells();
}

TCSVParser& TCSVDocument::Parser() {
    if (!FParser)
        FParser = std::make_unique<TCSVParser>();
    FParser->AssignCSVProperties(*this);
    return *FParser;
}

void TCSVDocument::LoadFromParser(TCSVParser& parser) {
    while (parser.ParseNextCell()) {
        const int row = parser.CurrentRow();
        EnsureRow(row);
        FRows[row].SetCellValue(parser.CurrentCol(), parser.CurrentCellText());
    }
    if (FEqualColCountPerRow) {
        const int width = parser.MaxColCount();
        for (TCSVRow& row : FRows)
            if (row.ColCount() < width)
                row.EnsureCell(width - 1);
    }
    // The parser keeps no share of the text once loading is over.
    parser.SetSource(QString());
}

void TCSVDocument::LoadFromStream(QIODevice* stream) {
    Clear();
    TCSVParser& parser = Parser();
    parser.SetSource(stream);
    LoadFromParser(parser);
}

bool TCSVDocument::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    LoadFromStream(&file);
    return true;
}

void TCSVDocument::SaveToStream(QIODevice* stream) {
    if (!FBuilder)
        FBuilder = std::make_unique<TCSVBuilder>();
    FBuilder->AssignCSVProperties(*this);
    const int width = MaxColCount();
    FBuilder->SetOutput(stream);
    for (const TCSVRow& row : FRows) {
        const int cells = FEqualColCountPerRow ? width : row.ColCount();
        for (int c = 0; c < cells; ++c)
            FBuilder->AppendCell(row.CellValue(c));
        FBuilder->AppendRow();
    }
}

bool TCSVDocument::SaveToFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    SaveToStream(&file);
    return true;
}

QString TCSVDocument::CSVText() {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    SaveToStream(&buffer);
    return ReadUtf16Le(&buffer);
}

void TCSVDocument::SetCSVText(const QString& text) {
    Clear();
    TCSVParser& parser = Parser();
    parser.SetSource(text);
    LoadFromParser(parser);
}

// ------------------------------------------------------------------- TCSVFile

void TCSVFile::LoadFromStrings(const QStringList& lines) {
    QString text;
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + FLineEnding.size();
    text.reserve(size);
    for (const QString& line : lines) {
        text += line;
        text += FLineEnding;
    }
    SetCSVText(text);
}

} // namespace Import
