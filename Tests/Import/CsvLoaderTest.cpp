// CSV files through the field map into records and on to the server's JSON;
// map files written and read back.

#include "CommonLoader.h"
#include "Import.Csv.Files.h"
#include "Oxa.AnsiCodePage.h"
#include "VLX.Json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <ostream>
#include <utility>

using namespace Import;

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using TColumns = std::initializer_list<std::pair<TCsvField, const char*>>;

TCsvParamRec Params(TColumns columns, QChar separator = u',', TCodePage codePage = cpDefault, int start = -1,
                    int end = -1, bool titles = false) {
    TCsvParamRec p;
    p.Init();
    p.Separator = separator;
    p.CodePage = codePage;
    p.StartRow = start;
    p.EndRow = end;
    p.UseNoteTitles = titles;
    for (const auto& [field, letters] : columns)
        p.ColChars[field] = QString::fromLatin1(letters);
    p.Convert();
    return p;
}

// Sets the locale variables for the "default" code page, and puts them back.
class TLocale {
public:
    explicit TLocale(const char* name) {
        for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* old = std::getenv(v);
            FSaved.push_back({v, old ? std::optional<std::string>(old) : std::nullopt});
            unsetenv(v);
        }
        setenv("LC_ALL", name, 1);
    }
    ~TLocale() {
        for (const auto& [name, value] : FSaved)
            value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> FSaved;
};

// One record as "title|login|password|url|site|notes|secret notes|tags|kind",
// line breaks shown as "/".
QString Line(const TImportedRecord& r) {
    QStringList parts = {r.Title(),
                         r.UserName(),
                         r.Password(),
                         r.URL(),
                         r.LoginSite(),
                         r.Notes(),
                         r.SecNotes(),
                         r.Tags(),
                         r.GetVlxType() == VLX::vlxAccountSec ? QStringLiteral("sec")
                                                              : QStringLiteral("acc")};
    return parts.join(u'|').replace(QStringLiteral("\r\n"), QStringLiteral("/"));
}

class CsvLoad : public ::testing::Test {
protected:
    QString Write(const QByteArray& bytes, const QString& name = QStringLiteral("logins.csv")) {
        const QString path = FDir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QStringList Load(const QByteArray& bytes, const TCsvParamRec& params, bool secret = false,
                     const QString& extraTags = QString()) {
        Loader = std::make_unique<TCommonLoader>(QString());
        EXPECT_TRUE(LoadCsvFile(Write(bytes), params, *Loader, secret, extraTags));
        QStringList lines;
        for (const auto& record : Loader->ImportedRecords())
            lines << Line(*record);
        return lines;
    }
    QTemporaryDir FDir;
    std::unique_ptr<TCommonLoader> Loader;
};

QByteArray Utf16Le(const QString& text, bool bom) {
    QByteArray bytes = bom ? QByteArray("\xFF\xFE") : QByteArray();
    for (QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

} // namespace

TEST_F(CsvLoad, FilesThroughTheMapIntoRecords) {
    const TColumns basic = {{NameClm, "A"}, {LoginClm, "B"}, {PasswordClm, "C"}, {AddressClm, "D"}};
    struct TCase {
        const char* What;
        const char* Locale;
        QByteArray Bytes;
        TCsvParamRec Params;
        QStringList Records;
    };
    const TCase cases[] = {
        {"comma, header skipped by the start row, quotes, ragged and padding rows",
         "C",
         "name,user,pass,url\r\n"
         "Mail,\"jo, jr\",\"p\"\"1\",https://mail\r\n"
         ",,,\r\n"
         "\r\n"
         "Bank,ann\r\n",
         Params(basic, u',', cpDefault, 2),
         {"Mail|jo, jr|p\"1|https://mail|||||acc", "Bank|ann|||||||acc"}},
        {"semicolon, UTF-8 mark read with the default code page",
         "C",
         "\xEF\xBB\xBFZ\xC3\xBCrich;u;p;\r\n",
         Params(basic, u';'),
         {"Z\u00fcrich|u|p||||||acc"}},
        {"tab, UTF-16 with its mark",
         "C",
         Utf16Le(QStringLiteral("\u017dena\tu\tp\r\n"), true),
         Params(basic, u'\t', cpUTF8),
         {"\u017dena|u|p||||||acc"}},
        {"UTF-16 without a mark",
         "C",
         Utf16Le(QStringLiteral("\u0416\tu\tp"), false),
         Params(basic, u'\t', cpUTF16),
         {"\u0416|u|p||||||acc"}},
        {"embedded line breaks in quotes, LF only",
         "C",
         "\"Multi\nline\",u,\"p\nq\"\n",
         Params(basic),
         {"Multi/line|u|p/q||||||acc"}},
        {"code page 1250 as default of Czech",
         "cs_CZ",
         "\x8E\x61\x62ka,\xF8\x65pa,p",
         Params(basic),
         {"\u017dabka|\u0159epa|p||||||acc"}},
        {"code page 1251 as default of Russian",
         "ru_RU.UTF-8",
         "\xC6\xE0\xE1\xE0,u,p",
         Params(basic),
         {"\u0416\u0430\u0431\u0430|u|p||||||acc"}},
        {"code page 1252 otherwise",
         "en_US.UTF-8",
         "Caf\xE9,u,\x80",
         Params(basic),
         {"Caf\u00e9|u|\u20ac||||||acc"}},
        {"start and end row",
         "C",
         "a,u\r\nb,u\r\nc,u\r\nd,u\r\n",
         Params(basic, u',', cpDefault, 2, 3),
         {"b|u|||||||acc", "c|u|||||||acc"}},
        {"end row past the file",
         "C",
         "a,u\r\nb,u\r\n",
         Params(basic, u',', cpDefault, -1, 99),
         {"a|u|||||||acc", "b|u|||||||acc"}},
    };
    for (const TCase& c : cases) {
        TLocale locale(c.Locale);
        EXPECT_EQ(Load(c.Bytes, c.Params), c.Records) << c.What;
    }
}

TEST_F(CsvLoad, NotesTitlesTagsAndEmptyRows) {
    const QByteArray file = "Name,Pass,Comment,Extra,Group,Label,Secret\r\n"
                            "Mail,p1,first\\r\\nsecond,more,\"work, home\",blue,\r\n"
                            "Bank,p2,,,,,pin 1234\r\n"
                            ",,,,,,\r\n"
                            " , , , , , , \r\n"
                            ",p3,,,,,\r\n";
    const TColumns columns = {{NameClm, "A"}, {PasswordClm, "B"}, {Note1Clm, "C"},   {Note2Clm, "D"},
                              {TagsClm, "E"}, {Tag2Clm, "F"},     {SecNote1Clm, "G"}};
    // The titles row is never a record, also with no start row; an empty titled
    // cell adds nothing; blank rows give no record.
    EXPECT_EQ(Load(file, Params(columns, u',', cpDefault, -1, -1, true)),
              QStringList({"Mail||p1|||Comment: first/second/Extra: more||blue,\"work, home\"|acc",
                           "Bank||p2||||Secret: pin 1234||sec", "logins - Line 6||p3||||||acc"}));
}

TEST_F(CsvLoad, NotesNumberedWithoutTitlesExtraTagsFirst) {
    const QByteArray file = "Mail,p1,first,second,\"a \"\"b\"\"\",,note\r\n"
                            ",p3,,,,,\r\n";
    const TColumns columns = {{NameClm, "A"},  {PasswordClm, "B"}, {Note1Clm, "C"},
                              {Note2Clm, "D"}, {TagsClm, "E"},     {NoteXClm, "G"}};
    Loader = std::make_unique<TCommonLoader>(QString());
    ASSERT_TRUE(LoadCsvFile(Write(file), Params(columns), *Loader, false, QStringLiteral(" web, mail ")));
    ASSERT_EQ(Loader->Count(), 2);
    const TImportedRecord& mail = *Loader->Record(0);
    EXPECT_EQ(mail.Notes(), "first\r\n2: second\r\n10: note");
    EXPECT_EQ(mail.TagList().Tags(), QStringList({"a \"b\"", "mail", "web"}));
    EXPECT_EQ(mail.UUId().ToString(), "0001");
    const TImportedRecord& line = *Loader->Record(1);
    EXPECT_EQ(line.Title(), "logins - Line 2");
    EXPECT_EQ(line.Password(), "p3");
    EXPECT_EQ(line.UUId().ToString(), "0002");
}

TEST_F(CsvLoad, SecretAccountsTakeTheNotesAndGoToTheServerAsSuch) {
    const QByteArray file = "Mail,jo,p1,https://mail,note 1,\r\n"
                            "Bank,ann,p2,,note 2,sec 2\r\n";
    const TColumns columns = {{NameClm, "A"},    {LoginClm, "B"}, {PasswordClm, "C"},
                              {AddressClm, "D"}, {Note1Clm, "E"}, {SecNote1Clm, "F"}};
    EXPECT_EQ(
        Load(file, Params(columns), true, QStringLiteral("csv")),
        QStringList({"Mail|jo|p1|https://mail|||note 1|csv|sec", "Bank|ann|p2|||note 2|sec 2|csv|sec"}));
    Loader->AdjustRecords();
    Loader->SortRecords();
    const auto bank = Loader->Record(0)->CreateVlxObject();
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(VLX::JSONStr(*bank),
              R"({"template":"account-sec","name":"Bank","description":"","tags":"csv","note":"note 2\n",)"
              R"("site":"","sec-note":"sec 2","site":"","password":"p2","passwordRe":"p2",)"
              R"("attributes":{"passwordPattern":"","sec-serverAddress":"","sec-loginName":"ann",)"
              R"("sec-note":"sec 2"}})");
}

TEST_F(CsvLoad, PlainAccountOnTheServer) {
    Load("Mail,jo,p1,https://mail.example.com,hello",
         Params({{NameClm, "A"}, {LoginClm, "B"}, {PasswordClm, "C"}, {AddressClm, "D"}, {Note1Clm, "E"}}));
    Loader->AdjustRecords();
    const auto mail = Loader->Record(0)->CreateVlxObject();
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(VLX::JSONStr(*mail),
              R"({"template":"account","name":"Mail","description":"","tags":"","note":"hello\n",)"
              R"("site":"","site":"","password":"p1","passwordRe":"p1","loginName":"jo",)"
              R"("serverAddress":"https://mail.example.com","attributes":{"passwordPattern":""}})");
}

TEST_F(CsvLoad, ColumnsBeyondZ) {
    QStringList cells;
    for (int i = 1; i <= 30; ++i)
        cells << QStringLiteral("c%1").arg(i);
    EXPECT_EQ(
        Load(cells.join(u',').toUtf8(), Params({{NameClm, "A"}, {PasswordClm, "AB"}, {LoginClm, "ad"}})),
        QStringList({"c1|c30|c28||||||acc"}));
}

TEST_F(CsvLoad, UndecodableBytesNameTheirRow) {
    struct TCase {
        const char* Locale;
        QByteArray Bytes;
        TCodePage CodePage;
        const char* Message;
    };
    const TCase cases[] = {
        {"C", "a,b\r\n\"x\ny\",z\r\nok,\x81\r\n", cpDefault,
         "Row 3 holds bytes that are not valid in code page 1252.\r\nTry to change Code page."},
        {"C", "a\r\n\xC3(\r\n", cpUTF8, "Row 2 holds bytes that are not valid in UTF-8."},
        {"C", "\xFF\xFE\x61\x00\x0A", cpDefault, "Row 1 holds bytes that are not valid in UTF-16."},
    };
    for (const TCase& c : cases) {
        TLocale locale(c.Locale);
        TCommonLoader loader{QString()};
        try {
            LoadCsvFile(Write(c.Bytes), Params({{NameClm, "A"}}, u',', c.CodePage), loader, false, QString());
            ADD_FAILURE() << "no error for " << c.Message;
        } catch (const ECsvEncodingError& e) {
            EXPECT_TRUE(e.Message().startsWith(QString::fromLatin1(c.Message))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().endsWith(".\r\nTry to change Code page."));
        }
        EXPECT_EQ(loader.Count(), 0);
    }
    TCommonLoader loader{QString()};
    EXPECT_THROW(
        LoadCsvFile(FDir.filePath("missing.csv"), Params({{NameClm, "A"}}), loader, false, QString()),
        ECsvError);
}

TEST(CsvCodePage, LocaleLanguages) {
    const std::pair<const char*, int> cases[] = {
        {"cs", 1250}, {"pl", 1250}, {"hu", 1250}, {"sk", 1250}, {"sl", 1250}, {"hr", 1250}, {"ro", 1250},
        {"ru", 1251}, {"uk", 1251}, {"bg", 1251}, {"sr", 1251}, {"mk", 1251}, {"be", 1251}, {"el", 1253},
        {"tr", 1254}, {"he", 1255}, {"ar", 1256}, {"fa", 1256}, {"lt", 1257}, {"lv", 1257}, {"et", 1257},
        {"vi", 1258}, {"en", 1252}, {"de", 1252}, {"", 1252},   {"c", 1252},
    };
    for (const auto& [language, codePage] : cases)
        EXPECT_EQ(Oxa::AnsiCodePageOfLocale(QString::fromLatin1(language)), codePage) << language;
    {
        TLocale locale("sr_RS.UTF-8@latin");
        EXPECT_EQ(Oxa::SystemAnsiCodePage(), 1251);
    }
    {
        TLocale locale("POSIX");
        EXPECT_EQ(Oxa::SystemAnsiCodePage(), 1252);
    }
}

TEST(CsvParams, ColumnLettersNamesAndRows) {
    EXPECT_EQ(TCsvParamRec::IntToChar(1), "A");
    EXPECT_EQ(TCsvParamRec::IntToChar(26), "Z");
    EXPECT_EQ(TCsvParamRec::IntToChar(27), "AA");
    EXPECT_EQ(TCsvParamRec::IntToChar(702), "ZZ");
    EXPECT_EQ(TCsvParamRec::IntToChar(703), "AAA");
    EXPECT_TRUE(TCsvParamRec::IntToChar(0).isEmpty());
    EXPECT_EQ(TCsvParamRec::CharToInt("b"), 2);
    EXPECT_EQ(TCsvParamRec::CharToInt("AB"), 28);
    EXPECT_EQ(TCsvParamRec::CharToInt(""), -1);
    EXPECT_EQ(TCsvParamRec::CharToInt("A1"), -1);
    EXPECT_EQ(TCsvParamRec::CharToInt("ABCD"), -1);

    EXPECT_EQ(SeparatorFromName(" Semicolon "), u';');
    EXPECT_EQ(SeparatorFromName("TAB"), u'\t');
    EXPECT_EQ(SeparatorFromName("pipe"), u',');
    EXPECT_EQ(CodePageFromName(" utf-8"), cpUTF8);
    EXPECT_EQ(CodePageFromName("UTF-16 (little endian)"), cpUTF16);
    EXPECT_EQ(CodePageFromName("latin2"), cpDefault);

    struct TRows {
        int Start, End;
        bool Titles;
        int StartAfter, EndAfter;
    };
    const TRows rows[] = {
        {3, 2, false, 3, -1},   {0, 0, false, -1, -1}, {1, 1, true, 2, -1},
        {-1, -1, true, -1, -1}, {2, 5, false, 2, 5},
    };
    for (const TRows& r : rows) {
        TCsvParamRec p;
        p.StartRow = r.Start;
        p.EndRow = r.End;
        p.UseNoteTitles = r.Titles;
        p.CheckRows();
        EXPECT_EQ(p.StartRow, r.StartAfter) << r.Start << "," << r.End;
        EXPECT_EQ(p.EndRow, r.EndAfter) << r.Start << "," << r.End;
    }
}

class CsvMapFile : public ::testing::Test {
protected:
    QString Path(const char* name) const { return FDir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir FDir;
};

TEST_F(CsvMapFile, WrittenAndReadBack) {
    TCsvParamRec p =
        Params({{NameClm, "A"}, {PasswordClm, "C"}, {NoteXClm, "AB"}, {SecNote1Clm, "Z"}, {Tag5Clm, "E"}},
               u';', cpUTF8, 2, 40, true);
    const QString path = Path("chosen.map");
    {
        QFile other(path); // other sections of the file stay
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("[Mine]\nkeep=1\n");
    }
    ASSERT_TRUE(WriteCsvMapFile(path, p));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith("[Mine]\nkeep=1\n\n[VLX Csv Map]\n"
                                "Field separator=semicolon\nEncoding=UTF-8\nStart row=2\nEnd row=40\n"
                                "Used Note Titles=1\nName column=A\nDescription column=\nTags column=\n"
                                "Address column=\nLogin column=\nPassword column=C\nLogin site column=\n"
                                "Note column=\nNote 2 column=\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\nNote 10 column=AB\nTag 2 column=\n"));
    EXPECT_TRUE(text.contains("\nTag 5 column=E\nSecret Note 2 column=\n"));
    EXPECT_TRUE(text.endsWith("\nSecret Note 10 column=\nSecret Note column=Z\n"));

    TCsvParamRec back;
    ASSERT_TRUE(ReadCsvMapFile(path, back));
    EXPECT_EQ(back, p);
}

TEST_F(CsvMapFile, OlderFilesAndOddValues) {
    const QString path = Path("old.map");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[VLX Csv Map]\r\nField separator= Tab \r\nEncoding=Unicode\r\nStart row=3\r\nEnd row=2\r\n"
               "Titles row=1\r\nName column=b\r\nPassword column=Q \r\nLogin column=\r\nNote column=7\r\n");
    file.close();
    TCsvParamRec p;
    ASSERT_TRUE(ReadCsvMapFile(path, p));
    EXPECT_EQ(p.Separator, u'\t');
    EXPECT_EQ(p.CodePage, cpDefault);
    EXPECT_EQ(p.StartRow, 3);
    EXPECT_EQ(p.EndRow, -1);
    EXPECT_TRUE(p.UseNoteTitles);
    EXPECT_EQ(p.ColInts.Clm[NameClm], 2);
    EXPECT_EQ(p.ColInts.Clm[PasswordClm], 17);
    EXPECT_EQ(p.ColInts.Clm[LoginClm], -1);
    EXPECT_EQ(p.ColInts.Clm[Note1Clm], -1);
    EXPECT_EQ(p.ColInts.SepIdx, 2);

    const QString notMap = Path("other.map");
    QFile other(notMap);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("[Something]\nName column=A\n");
    other.close();
    QString error;
    EXPECT_FALSE(ReadCsvMapFile(notMap, p, &error));
    EXPECT_EQ(error, QStringLiteral("File \"%1\" is not CSV file map.").arg(notMap));
    EXPECT_FALSE(p.HasAnyColumn());
}

TEST(CsvDemo, SampleThroughItsMap) {
    TCsvParamRec params;
    ASSERT_TRUE(ReadCsvMapFile(QStringLiteral(VLX_DEMO_DIR "/demo.map"), params));
    TCommonLoader loader{QString()};
    ASSERT_TRUE(LoadCsvFile(QStringLiteral(VLX_DEMO_DIR "/demo.csv"), params, loader, false, QString()));
    QStringList lines;
    for (const auto& record : loader.ImportedRecords())
        lines << Line(*record);
    EXPECT_EQ(lines,
              QStringList({
                  "Webmail|alice@example.com|Mail-Demo-1|https://mail.example.com||Comment: Personal "
                  "mailbox||mail|acc",
                  "Online bank|alice|Bank-Demo-2|https://bank.example.com||Comment: Card ends in 4242/Call "
                  "+1 555 0100 if lost|PIN: 4321|bank|sec",
                  "Forum|alice_b|Forum-Demo-3|https://forum.example.org||||web|acc",
                  "Router|admin|Router-Demo-4|http://192.168.1.1||Comment: Model XR-500; firmware 2.1|||acc",
              }));
}
