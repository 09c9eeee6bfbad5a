// The settings file of the main window: key names as written, defaults, the
// values that are not taken, and what is left alone.

#include "GuiTestSupport.h"
#include "Import.VLX.MainAll.h"
#include "Import.VLX.MainSettings.h"

#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Import;

namespace {

// A file that cannot be opened reads as an empty string, so a missing file makes the contains()
// checks below fail rather than stop the test.
QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A failed ASSERT here ends only this helper; the calling test goes on.
void WriteText(const QString& path, const QString& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// Runs the given text through a real file and TIniFile, then TMainSettings::Read. exeDir is the
// folder, with a trailing '/', that folder defaults are taken from. The temporary folder is
// removed on return, after everything has been read.
TMainSettings ReadFrom(const QString& text, const QString& exeDir = QStringLiteral("/opt/vlx/")) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.cfg"));
    WriteText(path, text);
    TIniFile ini;
    EXPECT_TRUE(ini.Load(path));
    TMainSettings settings;
    settings.Read(ini, exeDir);
    return settings;
}

} // namespace

TEST(MainSettings, WrittenWithTheirKeyNamesAndReadBack) {
    QTemporaryDir dir;
    // The library file has to exist: a path to a file that is gone is dropped when read (see the
    // test further down).
    const QString library = dir.filePath(QStringLiteral("libkdbx.so"));
    WriteText(library, QStringLiteral("a library"));
    TMainSettings written;
    written.URL = QStringLiteral("https://vault.example.com:8843/");
    written.Domain = QStringLiteral("CORP");
    written.Username = QStringLiteral("alice");
    written.KeyboardLayout = 0x00090409;
    written.ActivePage = 3;
    written.ImportMethod = imGenerateGroups;
    written.KeePass2ExePath = library;
    written.KdbxFolder = QStringLiteral("/home/alice/keepass");
    written.XmlFolder = QStringLiteral("/opt/vlx"); // the program's own folder: not kept
    // A blank iteration value is written as the default, 100100.
    written.PasswordIteration = QStringLiteral("  ");
    written.UpdateAccounts = true;
    written.Connections = 7;
    written.TrustedCertificates[QStringLiteral("127.0.0.1:8843")] = {QByteArray(32, '\x5a')};

    const QString path = dir.filePath(QStringLiteral("VlxImporter.cfg"));
    TIniFile ini;
    // Write is given the program's path, while Read gets its folder. An XmlFolder equal to that
    // folder is not written, and reads back as the default "/opt/vlx/".
    written.Write(ini, QStringLiteral("/opt/vlx/VlxImporter"));
    ASSERT_TRUE(ini.Save(path));

    const QString text = ReadText(path);
    // Keys are written in these sections with their spaces. The keyboard layout is written as 8
    // hex digits, and imGenerateGroups is written as 3.
    for (const char* line :
         {"[Vaultik]\nURL=https://vault.example.com:8843/\n", "Keyboard Layout=00090409\n", "Active Page=3\n",
          "Import Method=3\n", "Connections=7\n", "Kdbx Folder=/home/alice/keepass\n", "[LastPass]\nPassword Iteration=100100\n",
          "[VLX Csv Map]\n", "Update accounts=1\n", "[Trusted Certificates]\n127.0.0.1:8843=5a5a"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(line))) << line << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[KeePass]\nKeePass2Exe Path=") + library + u'\n'))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Xml Folder"))) << text.toStdString();
    // Only a library the user chose is kept; the default is looked up at each start.
    EXPECT_FALSE(text.contains(QStringLiteral("KeePassLibC32 Path"))) << text.toStdString();
    // No key or value is written with its spaces escaped as "%20".
    EXPECT_FALSE(text.contains(QStringLiteral("%20")));

    TIniFile back;
    ASSERT_TRUE(back.Load(path));
    TMainSettings read;
    read.Read(back, QStringLiteral("/opt/vlx/"));
    EXPECT_EQ(read.URL, written.URL);
    EXPECT_EQ(read.Domain, written.Domain);
    EXPECT_EQ(read.Username, written.Username);
    EXPECT_EQ(read.KeyboardLayout, written.KeyboardLayout);
    EXPECT_EQ(read.ActivePage, 3);
    EXPECT_EQ(read.ImportMethod, int(imGenerateGroups));
    EXPECT_EQ(read.KeePass2ExePath, written.KeePass2ExePath);
    EXPECT_EQ(read.KdbxFolder, written.KdbxFolder);
    EXPECT_EQ(read.XmlFolder, QStringLiteral("/opt/vlx/"));
    EXPECT_TRUE(read.UpdateAccounts);
    // SecretAccounts was never set on the written side, so it reads back false.
    EXPECT_FALSE(read.SecretAccounts);
    EXPECT_EQ(read.Connections, 7);
    EXPECT_EQ(read.TrustedCertificates, written.TrustedCertificates);
}

TEST(MainSettings, ValuesThatAreNotTakenGiveTheDefaults) {
    struct TCase {
        const char* Text;
        int Method;
        int Page;
        std::uint32_t Layout;
    };
    // Method 1 and any value not taken give imSpecifyBox, while 0 gives imSpecifyGroup. Active
    // Page 7 is kept but 8 and -1 give 0. The last case shows that section and key names match
    // regardless of case, and that the layout is read as hex: 0000041a gives 0x41a.
    const TCase cases[] = {
        {"[Vaultik]\nImport Method=1\n", imSpecifyBox, 0, 0},
        {"[Vaultik]\nImport Method=0\nActive Page=7\n", imSpecifyGroup, 7, 0},
        {"[Vaultik]\nImport Method=9\nActive Page=8\n", imSpecifyBox, 0, 0},
        {"[Vaultik]\nImport Method=x\nActive Page=-1\nKeyboard Layout=zz\n", imSpecifyBox, 0, 0},
        {"[vaultik]\nkeyboard layout=0000041a\n", imSpecifyBox, 0, 0x41a},
    };
    for (const TCase& c : cases) {
        const TMainSettings read = ReadFrom(QString::fromLatin1(c.Text));
        EXPECT_EQ(read.ImportMethod, c.Method) << c.Text;
        EXPECT_EQ(read.ActivePage, c.Page) << c.Text;
        EXPECT_EQ(read.KeyboardLayout, c.Layout) << c.Text;
    }
}

TEST(MainSettings, MissingKeysFallBack) {
    // With no URL key, the value of "Login URL" is taken as the URL. The other keys take their
    // defaults; the CSV folder falls back to the exeDir passed to ReadFrom.
    const TMainSettings read = ReadFrom(QStringLiteral("[Vaultik]\nLogin URL=https://old:8843/\n"));
    EXPECT_EQ(read.URL, QStringLiteral("https://old:8843/"));
    EXPECT_EQ(read.Domain, QStringLiteral("System"));
    EXPECT_EQ(read.PasswordIteration, QStringLiteral("100100"));
    EXPECT_EQ(read.CsvFolder, QStringLiteral("/opt/vlx/"));
    EXPECT_TRUE(read.KeePass2ExePath.isEmpty());
    EXPECT_EQ(read.Connections, TImportSettings::DefaultConnections);
    // More connections than the program opens are not taken.
    EXPECT_EQ(ReadFrom(QStringLiteral("[Vaultik]\nConnections=99\n")).Connections,
              TImportSettings::MaxConnections);
}

TEST(MainSettings, ALibraryPathThatIsGoneFallsBackToTheDefault) {
    QTemporaryDir dir;
    const QString present = dir.filePath(QStringLiteral("libkeepass1.so"));
    WriteText(present, QStringLiteral("a library"));
    // Only the first path points into a folder that does not exist. That path reads as empty,
    // while the present file is kept as KeePassLibPath.
    const TMainSettings read =
        ReadFrom(QStringLiteral("[KeePass]\nKeePass2Exe Path=%1\nKeePassLibC32 Path=%2\n")
                     .arg(dir.filePath(QStringLiteral("gone/libkdbx.so")), present));
    EXPECT_TRUE(read.KeePass2ExePath.isEmpty());
    EXPECT_EQ(read.KeePassLibPath, present);

    // What was dropped is not written back either.
    TIniFile ini;
    read.Write(ini, QStringLiteral("/opt/vlx/VlxImporter"));
    // The "none" fallback shows that the key was not written at all.
    EXPECT_EQ(
        ini.ReadString(QStringLiteral("KeePass"), QStringLiteral("KeePass2Exe Path"), QStringLiteral("none")),
        QStringLiteral("none"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("KeePass"), QStringLiteral("KeePassLibC32 Path"), QString()),
              present);
}

TEST(MainSettings, TheCsvFieldMapIsKeptBetweenRuns) {
    // A section holding only the CSV folder and no mapped column gives no map at all.
    EXPECT_FALSE(ReadFrom(QStringLiteral("[VLX Csv Map]\nCSV Folder=/data\n")).CsvMap.has_value())
        << "no mapped column is no map";

    TCsvParamRec map;
    // The map starts from Init. Convert is called before the write, because ColInts is compared
    // after the round trip as well as ColChars.
    map.Init();
    map.Separator = u';';
    map.CodePage = cpUTF8;
    map.StartRow = 2;
    map.UseNoteTitles = true;
    map.SetColumn(NameClm, QStringLiteral("B"));
    map.SetColumn(PasswordClm, QStringLiteral("AC"));
    map.SetColumn(SecNote1Clm, QStringLiteral("D"));
    map.Convert();
    TMainSettings written;
    written.CsvFolder = QStringLiteral("/data");
    written.CsvMap = map;
    // The round trip stays in memory: the same TIniFile is written and then read, with no file in
    // between.
    TIniFile ini;
    written.Write(ini, QStringLiteral("/opt/vlx/VlxImporter"));
    TMainSettings read;
    read.Read(ini, QStringLiteral("/opt/vlx/"));
    ASSERT_TRUE(read.CsvMap.has_value());
    const TCsvParamRec& back = *read.CsvMap;
    EXPECT_EQ(back.Separator, QChar(u';'));
    EXPECT_EQ(back.CodePage, cpUTF8);
    EXPECT_EQ(back.StartRow, 2);
    EXPECT_TRUE(back.UseNoteTitles);
    EXPECT_TRUE(back.ColChars == map.ColChars);
    EXPECT_TRUE(back.ColInts.Clm == map.ColInts.Clm);
    EXPECT_EQ(read.CsvFolder, QStringLiteral("/data")) << "the map shares its section with the page's keys";
}

TEST(MainSettings, KeysOfOtherPartsStay) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.cfg"));
    // Write must keep keys it does not own. That covers an unknown key in its own CSV section and
    // a whole other section whose value contains " = ".
    WriteText(path, QStringLiteral("[VLX Csv Map]\nTitle Column=3\n[Other]\nA key=with = sign\n"));
    TIniFile ini;
    ASSERT_TRUE(ini.Load(path));
    TMainSettings().Write(ini, QStringLiteral("/opt/vlx/VlxImporter"));
    ASSERT_TRUE(ini.Save(path));
    const QString text = ReadText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("Title Column=3\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[Other]\nA key=with = sign\n")));
}

TEST(SettingsFiles, TheUserFileIsReadWhenItExists) {
    QTemporaryDir dir;
    // The user file goes under config/<name>/<name>.cfg and the main file next to the program.
    // ReadFilename gives the main file until the user file exists, even when the user file is
    // empty.
    const TSettingsFiles files = TSettingsFiles::For(dir.filePath(QStringLiteral("config")),
                                                     dir.path() + u'/', QStringLiteral("VlxImporter"));
    EXPECT_EQ(files.UserFilename, dir.filePath(QStringLiteral("config/VlxImporter/VlxImporter.cfg")));
    EXPECT_EQ(files.MainFilename, dir.filePath(QStringLiteral("VlxImporter.cfg")));
    EXPECT_EQ(files.ReadFilename(), files.MainFilename);
    ASSERT_TRUE(QDir().mkpath(files.UserPath));
    WriteText(files.UserFilename, QString());
    EXPECT_EQ(files.ReadFilename(), files.UserFilename);
}

TEST(MainWindowSettings, WrittenOnCloseAndReadAtTheNextStart) {
    guitest::App();
    QTemporaryDir dir;
    const TMainWindowOptions options{dir.path() + u'/', QStringLiteral("VlxImporter"),
                                     dir.filePath(QStringLiteral("cfg"))};
    {
        // The window lives in its own block so that it is closed and destroyed before the second
        // window reads the file.
        TMainImportWin5 window(options);
        window.show();
        window.edtVlxUrl->setText(QStringLiteral("https://127.0.0.1:8843/"));
        window.SourcePages->setCurrentIndex(spXml);
        window.resize(1010, 707);
        EXPECT_TRUE(window.close());
    }
    const QString text = ReadText(dir.filePath(QStringLiteral("cfg/VlxImporter/VlxImporter.cfg")));
    // The XML page is written as Active Page=3.
    EXPECT_TRUE(text.contains(QStringLiteral("Active Page=3\n"))) << text.toStdString();

    TMainImportWin5 again(options);
    again.show();
    EXPECT_EQ(again.edtVlxUrl->text(), QStringLiteral("https://127.0.0.1:8843/"));
    EXPECT_EQ(again.SourcePages->currentIndex(), int(spXml));
    // Size, address and page come back from the file the first window wrote.
    EXPECT_EQ(again.size(), QSize(1010, 707)) << "the window remembers its size";
    EXPECT_EQ(again.Method(), imSpecifyGroup) << "a KeePass page offers the group method";
    again.close();
}
