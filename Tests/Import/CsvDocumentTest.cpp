// The CSV document: how texts split into rows and cells, how cells are
// written back, and the 1-based accessors the readers use.

#include "CSV.Document.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

using namespace Import;

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Rows joined by "|", cells by "," ("\r\n" shown as "/").
QString Shape(const TCSVDocument& doc) {
    QStringList rows;
    for (int r = 0; r < doc.RowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < doc.ColCount(r); ++c)
            cells << doc.Cells(c, r).replace(QStringLiteral("\r\n"), QStringLiteral("/"));
        rows << cells.join(u',');
    }
    return rows.join(u'|');
}

} // namespace

TEST(CsvDocument, ParsesTexts) {
    struct TCase {
        const char* Text;
        char Separator;
        const char* Rows;
    };
    const TCase cases[] = {
        {"a,b\r\n\r\nc", ',', "a,b|,|c,"},     // empty line: a row of empty cells, padded
        {"a\r\nb\r\n", ',', "a|b"},            // a final line break adds no row
        {"a\r\nb\r\n\r\n", ',', "a|b|"},       // two add one row of empty cells
        {"a\rb\nc", ',', "a|b|c"},             // lone CR and lone LF separate rows
        {"a\n\rb", ',', "a||b"},               // LF CR is two breaks
        {"\"x\"\"y\",z", ',', "x\"y,z"},       // doubled quote
        {"\"l1\nl2\",z", ',', "l1/l2,z"},      // embedded LF becomes CR LF
        {"\"l1\r\nl2\rl3\"", ',', "l1/l2/l3"}, // every break inside quotes is one CR LF
        {" a , b ", ',', " a , b "},           // blanks stay
        {" \"q\",b", ',', " \"q\",b"},         // a blank before the quote: quotes are text
        {"\"q\"tail,b", ',', "qtail,b"},       // text after the closing quote is kept
        {"a,", ',', "a,"},                     // trailing delimiter: empty last cell
        {",a", ',', ",a"},                     // leading delimiter: empty first cell
        {"a,b;c", ';', "a,b,c"},               // with ";" commas are text
        {"a\tb", '\t', "a,b"},                 // tab
        {"\"open,x", ',', "open,x"},           // unterminated quote ends at the end
        {"a,b,c\r\nd", ',', "a,b,c|d,,"},      // ragged rows padded to the widest
        {"", ',', ""},                         // nothing
    };
    for (const TCase& c : cases) {
        TCSVFile doc;
        doc.SetSeparator(QChar(c.Separator));
        doc.SetCSVText(QString::fromUtf8(c.Text));
        EXPECT_EQ(Shape(doc), QString::fromUtf8(c.Rows)) << c.Text;
    }
}

TEST(CsvDocument, LeadingLineBreakLeavesRowZeroEmpty) {
    TCSVDocument doc;
    doc.SetEqualColCountPerRow(false);
    doc.SetCSVText(QStringLiteral("\r\na,b"));
    ASSERT_EQ(doc.RowCount(), 2);
    EXPECT_EQ(doc.ColCount(0), 0);
    EXPECT_EQ(doc.Cells(1, 1), "b");
}

TEST(CsvDocument, IgnoreOuterWhitespaceTrimsUnquotedValuesOnly) {
    TCSVDocument doc;
    doc.SetIgnoreOuterWhitespace(true);
    doc.SetCSVText(QStringLiteral("  a \t,  \" b \" ,c"));
    EXPECT_EQ(doc.Cells(0, 0), "a");
    EXPECT_EQ(doc.Cells(1, 0), " b ");
    EXPECT_EQ(doc.Cells(2, 0), "c");
}

TEST(CsvDocument, WritesQuotedWhereNeededAndReadsBack) {
    TCSVDocument doc;
    doc.SetCells(0, 0, QStringLiteral("plain"));
    doc.SetCells(1, 0, QStringLiteral("a,b"));
    doc.SetCells(2, 0, QStringLiteral("say \"hi\""));
    doc.SetCells(3, 0, QStringLiteral("l1\nl2"));
    doc.SetCells(4, 0, QStringLiteral(" lead"));
    doc.SetCells(5, 0, QStringLiteral("tab\t"));
    doc.SetCells(1, 1, QStringLiteral("x"));
    const QString text = doc.CSVText();
    EXPECT_EQ(text, QStringLiteral("plain,\"a,b\",\"say \"\"hi\"\"\",\"l1\r\nl2\",\" lead\",\"tab\t\"\r\n"
                                   ",x,,,,\r\n"));
    TCSVDocument back;
    back.SetCSVText(text);
    EXPECT_EQ(back.Cells(3, 0), "l1\r\nl2");
    EXPECT_EQ(back.Cells(2, 0), "say \"hi\"");
    EXPECT_EQ(back.RowCount(), 2);
}

TEST(CsvDocument, StreamsAndFilesAreUtf16LittleEndian) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.csv"));
    TCSVDocument doc;
    doc.SetCells(0, 0, QStringLiteral("Ž"));
    doc.SetCells(1, 0, QStringLiteral("b"));
    ASSERT_TRUE(doc.SaveToFile(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\x7d\x01,\0b\0\r\0\n\0", 10));
    TCSVDocument back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.Cells(0, 0), "Ž");
    EXPECT_EQ(back.Cells(1, 0), "b");

    QBuffer odd; // a last odd byte is no character
    odd.setData(QByteArray("a\0,\0b\0x", 7));
    odd.open(QIODevice::ReadOnly);
    back.LoadFromStream(&odd);
    EXPECT_EQ(Shape(back), "a,b");
}

TEST(CsvDocument, RowAndCellOperations) {
    TCSVDocument doc;
    doc.AddRow(QStringLiteral("r0"));
    doc.AddRow();
    EXPECT_EQ(doc.ColCount(1), 0);
    doc.AddCell(3, QStringLiteral("r3"));
    EXPECT_EQ(doc.RowCount(), 4);
    doc.InsertRow(0, QStringLiteral("new"));
    EXPECT_EQ(doc.Cells(0, 0), "new");
    doc.InsertRow(99, QStringLiteral("end"));
    EXPECT_EQ(doc.Cells(0, 5), "end");
    doc.InsertCell(0, 1, QStringLiteral("before"));
    EXPECT_EQ(doc.Cells(1, 1), "r0");
    EXPECT_THROW(doc.InsertCell(5, 1, QStringLiteral("x")), std::out_of_range);
    doc.ExchangeRows(0, 5);
    EXPECT_EQ(doc.Cells(0, 0), "end");
    doc.ExchangeRows(0, 50); // only when both exist
    EXPECT_EQ(doc.Cells(0, 0), "end");
    EXPECT_EQ(doc.IndexOfRow(QStringLiteral("r3"), 0), 4);
    EXPECT_EQ(doc.IndexOfCol(QStringLiteral("r0"), 1), 1);
    EXPECT_EQ(doc.IndexOfCol(QStringLiteral("R0"), 1), -1);
    doc.CloneRow(1, 8);
    EXPECT_EQ(doc.RowCount(), 9);
    EXPECT_EQ(doc.Cells(1, 8), "r0");
    doc.RemoveRow(8);
    doc.RemoveCell(0, 1);
    EXPECT_EQ(doc.Cells(0, 1), "r0");
    EXPECT_TRUE(doc.Cells(7, 70).isEmpty());

    doc.WipeCells();
    EXPECT_EQ(doc.RowCount(), 0);

    TCSVRow empties;
    for (int i = 0; i < 3; ++i)
        empties.AddCell(QString());
    empties.TrimEmptyCells();
    EXPECT_EQ(empties.ColCount(), 1);
    TCSVRow mixed;
    mixed.SetCellValue(3, QString());
    mixed.SetCellValue(1, QStringLiteral("x"));
    mixed.TrimEmptyCells();
    EXPECT_EQ(mixed.ColCount(), 2);
}

TEST(CsvDocument, FileAccessorsCountFromOne) {
    TCSVFile file;
    file.SetSeparator(u';');
    file.LoadFromStrings({QStringLiteral("a;b"), QStringLiteral("c")});
    EXPECT_EQ(file.AsString(1, 1), "a");
    EXPECT_EQ(file.AsString(1, 2), "b");
    EXPECT_EQ(file.AsString(2, 1), "c");
    EXPECT_TRUE(file.AsString(3, 1).isEmpty());
    EXPECT_TRUE(file.AsString(1, 3).isEmpty());
    EXPECT_TRUE(file.AsString(0, 0).isEmpty());
    EXPECT_EQ(file.RowsColCount(2), 2);
    EXPECT_EQ(file.RowCount(), 2);
}

TEST(CsvDocument, LineEndingsAreUnified) {
    EXPECT_EQ(ReplaceLineEndings(QStringLiteral("a\rb\nc\r\nd"), QStringLiteral("\n")), "a\nb\nc\nd");
    EXPECT_TRUE(ReplaceLineEndings(QString(), QStringLiteral("\n")).isEmpty());
    TCSVDocument doc;
    doc.SetCells(0, 0, QStringLiteral("a\nb"));
    doc.SetLineEnding(QStringLiteral("\r"));
    doc.UnifyEmbeddedLineEndings();
    EXPECT_EQ(doc.Cells(0, 0), "a\rb");
}
