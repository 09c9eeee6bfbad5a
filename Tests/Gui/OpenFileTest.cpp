// Opening a file given to the program (its command line, the desktop, or a later
// start that hands its file over): the page of the file's kind, with that file.

#include "CommonLoader.h"
#include "GuiTestSupport.h"
#include "Import.Dlg.FieldMaps.h"
#include "Import.Dlg.KeePswd.h"
#include "Import.Dlg.RootGroupList.h"
#include "Import.VLX.MainAll.h"
#include "Import.VLX.SingleCopy.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Import;

namespace {

// Each test gets its own temporary folder and a new main window whose settings and config folder
// sit inside it, so tests share no state.
class OpenFile : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::App();
        ASSERT_TRUE(Dir.isValid());
    }
    void TearDown() override {
        // Closes only a window still held. A test that reset its window leaves nothing to close.
        if (Window)
            Window->close();
    }
    // A window with settings of its own, shown as the program shows it.
    void Open() {
        // The options give the settings path with a trailing slash, the program name, and the
        // config root under Dir.
        Window = std::make_unique<TMainImportWin5>(TMainWindowOptions{
            Dir.path() + u'/', QStringLiteral("VlxImporter"), Dir.filePath(QStringLiteral("cfg"))});
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    }
    static QString Demo(const char* name) {
        // VLX_DEMO_DIR is a string literal joined with "/" at compile time.
        return QStringLiteral(VLX_DEMO_DIR "/") + QString::fromLatin1(name);
    }
    // A copy of a demo file under another name.
    QString Copy(const char* demo, const char* name) {
        const QString path = Dir.filePath(QString::fromLatin1(name));
        // EXPECT is used instead of ASSERT because fatal gtest assertions can only be used in
        // functions returning void.
        EXPECT_TRUE(QFile::copy(Demo(demo), path));
        return path;
    }

    QTemporaryDir Dir;
    std::unique_ptr<TMainImportWin5> Window;
};

// Answers the folder list by pressing OK on it as offered.
const auto AllFolders = [](TRootGroupList* d) { d->btnOK->click(); };

} // namespace

TEST_F(OpenFile, EachKindOpensOnItsPageWithTheFile) {
    struct TCase {
        QString File;
        TSourcePage Page;
        // Answers the dialogs the load asks.
        std::function<void(guitest::TModalDriver&)> Answer;
    };
    // Copy runs while the array is built in the test body, after SetUp has checked Dir.
    const TCase cases[] = {
        {Demo("demo.xml"), spXml,
         [](guitest::TModalDriver& d) { d.Expect<TRootGroupList>(QStringLiteral("folders"), AllFolders); }},
        {Demo("demo.kdbx"), spKdbx,
         [](guitest::TModalDriver& d) {
             d.Expect<TKeePswdDialog>(QStringLiteral("master password"), [](TKeePswdDialog* p) {
                 p->edtKeePassPswd->setText(QStringLiteral("demo-kdbx"));
                 p->btnOK->click();
             });
             d.Expect<TRootGroupList>(QStringLiteral("folders"), AllFolders);
         }},
        {Demo("demo.csv"), spCsv,
         [](guitest::TModalDriver& d) {
             d.Expect<TFieldMapForm>(QStringLiteral("field map"), [](TFieldMapForm* f) {
                 // A CSV load needs a field map. The demo map is loaded into the form before OK,
                 // and a failure inside the handler is reported in the test.
                 EXPECT_TRUE(f->LoadMap(Demo("demo.map")));
                 f->btnOK->click();
             });
         }},
        // Extensions are matched ignoring case, as desktops hand files over as named.
        {Copy("demo.1pux", "Export.1PUX"), spOnePassword,
         [](guitest::TModalDriver& d) { d.Expect<TRootGroupList>(QStringLiteral("folders"), AllFolders); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        // A new window for each case, so no earlier preview is loaded and no question about
        // leaving it comes up.
        Open();
        guitest::TModalDriver driver;
        c.Answer(driver);
        EXPECT_TRUE(Window->OpenSourceFile(c.File));
        ASSERT_TRUE(driver.Done()) << driver.Failure().toStdString();
        EXPECT_EQ(Window->SourcePages->currentIndex(), c.Page);
        EXPECT_GT(Window->Loader()->Count(), 0);
        // The page's file field holds the exact path that was given.
        EXPECT_EQ(Window->FileEditOf(c.Page)->text(), c.File);
        Window->close();
        // Resetting after close means the next case, and TearDown, find no old window.
        Window.reset();
    }
}

TEST_F(OpenFile, TheIvlxPageWaitsForItsPasswordWithTheFileFilledIn) {
    Open();
    ASSERT_TRUE(Window->OpenSourceFile(Demo("demo.ivlx")));
    EXPECT_EQ(Window->SourcePages->currentIndex(), spIvlx);
    EXPECT_EQ(Window->edtIvlxFile->text(), Demo("demo.ivlx"));
    // An ivlx file only fills in its page. The load starts when btnLoadIvlx is clicked with the
    // password.
    EXPECT_EQ(Window->Loader()->Count(), 0) << "nothing is read before the password";
    guitest::TModalDriver driver;
    driver.Expect<TRootGroupList>(QStringLiteral("folders"), AllFolders);
    Window->edtIvlxPassword->setText(QStringLiteral("demo-ivlx"));
    Window->btnLoadIvlx->click();
    ASSERT_TRUE(driver.Done()) << driver.Failure().toStdString();
    EXPECT_GT(Window->Loader()->Count(), 0);
}

// Three failing files: an empty .txt file, a name with no extension, and a .kdbx that does not
// exist. Each shows its message and returns false.
TEST_F(OpenFile, AFileThatCannotBeOpenedIsNamedAndThePageStays) {
    QFile text(Dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    const struct {
        QString File;
        QString Message;
    } cases[] = {
        {text.fileName(), QStringLiteral("is not a kind of file that can be imported")},
        {Dir.filePath(QStringLiteral("noextension")),
         QStringLiteral("is not a kind of file that can be imported")},
        {Dir.filePath(QStringLiteral("missing.kdbx")), QStringLiteral("not exists.")},
    };
    Open();
    // The XML page is chosen first, so the test can see that a failed open does not switch pages.
    Window->SourcePages->setCurrentIndex(spXml);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        guitest::TModalDriver driver;
        driver.ExpectMessage(c.Message, QMessageBox::Ok);
        EXPECT_FALSE(Window->OpenSourceFile(c.File));
        ASSERT_TRUE(driver.Done()) << driver.Failure().toStdString();
        EXPECT_EQ(Window->SourcePages->currentIndex(), spXml);
    }
}

// Opening another file while a preview is loaded asks whether to leave it. Answering No makes the
// open return false and keeps the page, the loaded count and an empty 1pux field.
TEST_F(OpenFile, KeepingTheLoadedPreviewKeepsItsPage) {
    Open();
    guitest::TModalDriver load;
    load.Expect<TRootGroupList>(QStringLiteral("folders"), AllFolders);
    ASSERT_TRUE(Window->OpenSourceFile(Demo("demo.xml")));
    ASSERT_TRUE(load.Done()) << load.Failure().toStdString();
    const int loaded = Window->Loader()->Count();
    ASSERT_GT(loaded, 0);

    guitest::TModalDriver keep;
    keep.ExpectMessage(QStringLiteral("Do you want to leave"), QMessageBox::No);
    EXPECT_FALSE(Window->OpenSourceFile(Demo("demo.1pux")));
    ASSERT_TRUE(keep.Done()) << keep.Failure().toStdString();
    EXPECT_EQ(Window->SourcePages->currentIndex(), spXml);
    EXPECT_EQ(Window->Loader()->Count(), loaded);
    EXPECT_TRUE(Window->edtOnePuxFile->text().isEmpty());
}

TEST(SingleCopy, ASecondStartHandsOverItsFile) {
    guitest::App();
    // A UUID makes the name unique, so other runs or leftovers cannot answer this listener.
    const QString name = QStringLiteral("vlx-test-") + QUuid::createUuid().toString(QUuid::Id128);
    TSingleCopy first(name);
    ASSERT_TRUE(first.Listen(nullptr));
    QSignalSpy raised(&first, &TSingleCopy::RaiseRequested);
    QSignalSpy opened(&first, &TSingleCopy::OpenRequested);

    // A path with spaces and non-ASCII letters checks that the handover delivers it unchanged.
    const QString file = QStringLiteral("/tmp/a folder/Pässwörter 2026.kdbx");
    // A temporary second TSingleCopy of the same name plays the later start and hands its file to
    // the one listening.
    EXPECT_TRUE(TSingleCopy(name).RaiseRunningCopy(file));
    ASSERT_TRUE(opened.wait(3000));
    EXPECT_EQ(opened.takeFirst().at(0).toString(), file);
    EXPECT_EQ(raised.count(), 1) << "the window comes to the front as well";

    // A start without a file only raises the window.
    EXPECT_TRUE(TSingleCopy(name).RaiseRunningCopy());
    ASSERT_TRUE(raised.wait(3000));
    // The short wait lets a late OpenRequested arrive before the check that none came.
    QTest::qWait(100);
    EXPECT_TRUE(opened.isEmpty());
}
