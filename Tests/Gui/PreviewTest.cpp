// The preview grid: its header and rows, marking, and how marking and page
// changes reach the Import button.

#include "CommonLoader.h"
#include "GuiTestSupport.h"
#include "Import.Dlg.KeePswd.h"
#include "Import.Dlg.RootGroupList.h"
#include "Import.Dlg.Settings.h"
#include "Import.VLX.MainAll.h"
#include "Import.VLX.MarkTableView.h"
#include "Import.VLX.PreviewGrid.h"
#include "Import.VLX.PreviewModel.h"
#include "KeePassTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace Import;

namespace {

// Builds a loader whose root folder holds count records titled "Record 0" to "Record count-1",
// each tagged "web". The tests below rely on new records starting out marked: with one of three
// unmarked, the header shows MarkSome.
std::unique_ptr<TCommonLoader> LoaderWith(int count) {
    auto loader = std::make_unique<TCommonLoader>(QString());
    for (int i = 0; i < count; ++i) {
        auto record = std::make_unique<TImportedRecord>(loader.get(), nullptr, nullptr);
        record->SetTitle(QStringLiteral("Record %1").arg(i));
        record->SetTags(QStringLiteral("web"));
        loader->RootDir()->AddRecord(std::move(record));
    }
    return loader;
}

QString Cell(const QAbstractItemModel& model, int row, int column) {
    return model.data(model.index(row, column), Qt::DisplayRole).toString();
}

QString Header(const QAbstractItemModel& model, int section) {
    return model.headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
}

// Clicks 4 pixels right of the section's left edge, at half the header's height, in viewport
// coordinates. This puts the click inside the wanted section rather than on its border with the
// previous one.
void ClickHeader(QTableView& view, int section) {
    QHeaderView* header = view.horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(section) + 4, header->height() / 2));
}

// The target is the centre of the cell's visual rectangle, so the cell must be on screen for the
// click to land on it.
void ClickCell(QTableView& view, int row, int column) {
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      view.visualRect(view.model()->index(row, column)).center());
}

} // namespace

// The model is used on its own here, without a view; the application object still has to exist
// first.
TEST(PreviewModel, FillsHeaderAndRowsFromTheLoader) {
    guitest::App();
    TPreviewModel model;
    // A model that was never filled shows MarkNone. After Fill(nullptr) it shows MarkOff instead
    // (checked below), so the two states can be told apart.
    EXPECT_EQ(Header(model, 0), MarkNone);
    EXPECT_EQ(model.rowCount(), 1) << "an empty grid shows one blank row";

    const auto loader = LoaderWith(3);
    loader->Record(1)->SetMarked(false);
    model.Fill(loader.get());
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(Header(model, 0), MarkSome) << "two of three marked";
    // The count in the Name header covers every record, marked or not: it says 3 here although
    // only 2 are marked.
    EXPECT_EQ(Header(model, 1), QStringLiteral(" Name (3 records)"));
    EXPECT_EQ(Header(model, 2), QStringLiteral(" Tags"));
    EXPECT_EQ(Cell(model, 0, 0), MarkOn);
    EXPECT_EQ(Cell(model, 1, 0), MarkOff);
    // Column 1 shows the record's own GetColumnValue(1). Tag cells carry a leading space, like the
    // header captions " Name" and " Tags".
    EXPECT_EQ(Cell(model, 0, 1), loader->Record(0)->GetColumnValue(1));
    EXPECT_EQ(Cell(model, 2, 2), QStringLiteral(" web"));
    // Data cells give the record's InfoStr as their tooltip, while the mark column gives the fixed
    // hint.
    EXPECT_EQ(model.data(model.index(2, 1), Qt::ToolTipRole).toString(), loader->Record(2)->InfoStr());
    EXPECT_EQ(model.data(model.index(2, 0), Qt::ToolTipRole).toString(), PreviewMarkHint);

    // Emptying keeps one blank row, so rowCount stays 1 and the Name header reports 0 records.
    model.Fill(nullptr);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(Header(model, 0), MarkOff);
    EXPECT_EQ(Header(model, 1), QStringLiteral(" Name (0 records)"));
    EXPECT_TRUE(Cell(model, 0, 0).isEmpty());
}

TEST(PreviewModel, ShowsWhatTheLastRunDidWithEachRecord) {
    guitest::App();
    TPreviewModel model;
    const auto loader = LoaderWith(4);
    model.Fill(loader.get());
    // Column 4 is the result column. It starts empty because no record has a send result yet.
    EXPECT_EQ(Header(model, 4), QStringLiteral(" Result"));
    EXPECT_TRUE(Cell(model, 0, 4).isEmpty()) << "nothing before a run";

    // A sent record names the place the run planned, which the Name column does not show.
    loader->Record(0)->Action().Group.Name = QStringLiteral("Work");
    loader->Record(0)->Action().Box.Name = QStringLiteral("Internet");
    // The model is not filled again after these changes, so the cells are read from the records
    // each time they are asked for.
    loader->Record(0)->SetSendResult(ssSent);
    // Unmarking after the run leaves the "sent to" text in place; the result column does not
    // depend on the mark.
    loader->Record(0)->SetMarked(false);
    loader->Record(1)->SetSendResult(ssFailed, QStringLiteral("Record with that name exists"));
    loader->Record(2)->SetSendResult(ssNotSent);
    EXPECT_EQ(Cell(model, 0, 4), QStringLiteral("sent to Work / Internet"));
    EXPECT_EQ(Cell(model, 1, 4), QStringLiteral("failed: Record with that name exists"));
    EXPECT_EQ(Cell(model, 1, 0), MarkOn) << "a failed record stays marked";
    EXPECT_EQ(Cell(model, 2, 4), QStringLiteral("not sent"));
    // Record 3 never got a send result, so its cell stays empty, unlike "not sent".
    EXPECT_TRUE(Cell(model, 3, 4).isEmpty());
}

TEST(PreviewGrid, HeaderClickSpaceAndFirstColumnToggleMarks) {
    guitest::App();
    const auto loader = LoaderWith(3);
    TPreviewModel model;
    model.Fill(loader.get());
    TPreviewGrid grid;
    grid.setModel(&model);
    // The grid is made large enough to show all three rows and the mark column, so every click
    // lands on a visible cell.
    grid.resize(600, 300);
    grid.show();
    // Mouse and key events only reach the grid once its window is shown on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

    // All three start marked, so a click on the mark header unmarks them all (3 to 0).
    ClickHeader(grid, 0);
    EXPECT_EQ(loader->CountOfMarked(), 0);
    EXPECT_EQ(Header(model, 0), MarkOff);
    // Only section 0 toggles marks; a click on the Name header leaves the count at 0.
    ClickHeader(grid, 1);
    EXPECT_EQ(loader->CountOfMarked(), 0) << "other header cells do nothing";
    // A click in the mark column flips that row: 1 of 3 is now marked, which the header shows as
    // MarkSome.
    ClickCell(grid, 1, 0);
    EXPECT_TRUE(loader->Record(1)->Marked());
    EXPECT_EQ(Header(model, 0), MarkSome);
    // This click makes row 2 the current row without marking it. The Space key below acts on that
    // row.
    ClickCell(grid, 2, 1);
    EXPECT_FALSE(loader->Record(2)->Marked()) << "a click outside the mark column only selects";
    // Now 2 of 3 are marked: rows 1 and 2.
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_TRUE(loader->Record(2)->Marked()) << "Space flips the current row";
    // From MarkSome a header click marks every row (2 to 3). The earlier click went from all
    // marked to none marked.
    ClickHeader(grid, 0);
    EXPECT_EQ(loader->CountOfMarked(), 3) << "the header showed some marked: all get marked";
    EXPECT_EQ(Header(model, 0), MarkOn);
    // The first click unmarks row 0 and the second marks it again. The header is worked out from
    // the counts, so it is back at MarkOn.
    ClickCell(grid, 0, 0);
    ClickCell(grid, 0, 0);
    EXPECT_EQ(Header(model, 0), MarkOn) << "all marked again by hand";

    // With marking turned off, neither the header click nor Space changes anything, and the count
    // stays 3.
    grid.SetMarkingEnabled(false);
    ClickHeader(grid, 0);
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_EQ(loader->CountOfMarked(), 3) << "no marking while a long task runs";
}

class MainWindowPreview : public ::testing::Test {
protected:
    // Each test gets a fresh window. Its program folder is the temporary directory with a trailing
    // '/', and its user settings go to the "cfg" folder inside that directory.
    void SetUp() override {
        guitest::App();
        Window = std::make_unique<TMainImportWin5>(TMainWindowOptions{
            Dir.path() + u'/', QStringLiteral("VlxImporter"), Dir.filePath(QStringLiteral("cfg"))});
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    }
    // Closing the window is also what writes its settings file (see the fault test below).
    void TearDown() override { Window->close(); }

    // Loads the demo export on the XML page with every top-level folder.
    void LoadDemoXml() {
        // Pressing Return in the file field starts the load and opens the modal root-folder list.
        // The driver is set up first because the dialog opens while the key press is still being
        // handled.
        Window->SourcePages->setCurrentIndex(spXml);
        Window->edtXmlFile->setText(QStringLiteral(VLX_DEMO_XML));
        guitest::TModalDriver driver;
        driver.Expect<TRootGroupList>(QStringLiteral("root folders"),
                                      [](TRootGroupList* d) { d->btnOK->click(); });
        QTest::keyClick(Window->edtXmlFile, Qt::Key_Return);
        // The test stops here if the expected dialog was not handled, so the later checks never
        // run against an empty window.
        ASSERT_TRUE(driver.Done()) << driver.Failure().toStdString();
        // The demo export holds 5 records across all of its top-level folders.
        ASSERT_EQ(Window->Loader()->Count(), 5);
    }

    QTemporaryDir Dir;
    std::unique_ptr<TMainImportWin5> Window;
};

TEST_F(MainWindowPreview, ImportNeedsAnAddressAndAMarkedRecord) {
    LoadDemoXml();
    EXPECT_FALSE(Window->btnImport->isEnabled()) << "no address yet";
    // Every loaded record is marked, so an address is all that Import still lacks.
    Window->edtVlxUrl->setText(QStringLiteral("https://127.0.0.1:8843/"));
    EXPECT_TRUE(Window->btnImport->isEnabled());

    // All were marked, so the header click unmarks all five and Import turns off even though an
    // address is set.
    ClickHeader(*Window->gridAccounts, 0);
    EXPECT_EQ(Window->Loader()->CountOfMarked(), 0);
    EXPECT_FALSE(Window->btnImport->isEnabled());
    // One marked record (row 2) is enough to turn Import back on.
    ClickCell(*Window->gridAccounts, 2, 0);
    EXPECT_EQ(Window->Loader()->CountOfMarked(), 1);
    EXPECT_TRUE(Window->btnImport->isEnabled());
    // An address made only of blanks counts as no address.
    Window->edtVlxUrl->setText(QStringLiteral("   "));
    EXPECT_FALSE(Window->btnImport->isEnabled());
}

TEST_F(MainWindowPreview, LeavingAPageWithAPreviewAsksFirst) {
    LoadDemoXml();
    {
        guitest::TModalDriver driver;
        // Answering No keeps the page, the five records and the file name, as the checks below
        // show.
        driver.ExpectMessage(
            QStringLiteral("Do you want to leave the XML page? The loaded preview will be deleted."),
            QMessageBox::No);
        Window->SourcePages->setCurrentIndex(spKdbx);
        EXPECT_TRUE(driver.Done()) << driver.Failure().toStdString();
    }
    EXPECT_EQ(Window->SourcePages->currentIndex(), int(spXml));
    EXPECT_EQ(Window->Loader()->Count(), 5);
    EXPECT_FALSE(Window->edtXmlFile->text().isEmpty());
    {
        guitest::TModalDriver driver;
        // Answering Yes switches the page, empties the loader and the file field, and leaves the
        // preview with its single blank row.
        driver.ExpectMessage(QStringLiteral("Do you want to leave the XML page?"), QMessageBox::Yes);
        Window->SourcePages->setCurrentIndex(spKdbx);
        EXPECT_TRUE(driver.Done()) << driver.Failure().toStdString();
    }
    EXPECT_EQ(Window->SourcePages->currentIndex(), int(spKdbx));
    EXPECT_EQ(Window->Loader()->Count(), 0);
    EXPECT_TRUE(Window->edtXmlFile->text().isEmpty());
    EXPECT_EQ(Window->Preview()->rowCount(), 1);
}

TEST_F(MainWindowPreview, RootFolderChoiceLimitsTheLoad) {
    Window->SourcePages->setCurrentIndex(spXml);
    Window->edtXmlFile->setText(QStringLiteral(VLX_DEMO_XML));
    QStringList shown;
    guitest::TModalDriver driver;
    driver.Expect<TRootGroupList>(QStringLiteral("root folders"), [&](TRootGroupList* d) {
        // Collects each offered folder as "name|count" from columns 1 and 2. Counts carry a
        // leading space, e.g. " 2".
        for (int row = 0; row < d->gridGroups->model()->rowCount(); ++row)
            shown << d->gridGroups->model()->index(row, 1).data().toString() + u'|' +
                         d->gridGroups->model()->index(row, 2).data().toString();
        // Unmarks row 2, the "Private" folder with 1 record, so 5 - 1 = 4 records are loaded.
        ClickCell(*d->gridGroups, 2, 0);
        d->btnOK->click();
    });
    QTest::keyClick(Window->edtXmlFile, Qt::Key_Return);
    ASSERT_TRUE(driver.Done()) << driver.Failure().toStdString();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Internet| 2"), QStringLiteral("Banking| 2"),
                                  QStringLiteral("Private| 1")}));
    EXPECT_EQ(Window->Loader()->Count(), 4);

    // One driver covers the whole sequence, so it is created before the page switch that asks the
    // question. Only the switch away asks; the way back to the XML page has no preview left to
    // lose.
    guitest::TModalDriver none;
    none.ExpectMessage(QStringLiteral("Do you want to leave"), QMessageBox::Yes);
    none.Expect<TRootGroupList>(QStringLiteral("root folders, none marked"), [](TRootGroupList* d) {
        // All folders start marked, so the header click unmarks all of them.
        ClickHeader(*d->gridGroups, 0);
        d->btnOK->click();
    });
    Window->SourcePages->setCurrentIndex(spKdbx);
    Window->SourcePages->setCurrentIndex(spXml);
    // Leaving the page cleared the file field, so it is filled again.
    Window->edtXmlFile->setText(QStringLiteral(VLX_DEMO_XML));
    QTest::keyClick(Window->edtXmlFile, Qt::Key_Return);
    ASSERT_TRUE(none.Done()) << none.Failure().toStdString();
    EXPECT_EQ(Window->Loader()->Count(), 0) << "nothing marked loads nothing";
}

TEST_F(MainWindowPreview, EverySourcePageLoadsItsDemoSample) {
    // Records is 0 where only a non-empty load is checked, and the exact count is checked only for
    // the CSV sample (6).
    struct TCase {
        TSourcePage Page;
        const char* File;
        // Fills what the page asks for and starts the load.
        std::function<void(TMainImportWin5&)> Start;
        int Records;
    };
    // The cases capture this lambda by reference. It lives for the whole function, so it outlives
    // the loop that calls it.
    const auto enter = [](QLineEdit* edit) { QTest::keyClick(edit, Qt::Key_Return); };
    const TCase cases[] = {
        {spKdb, "demo.kdb", [&](TMainImportWin5& w) { enter(w.edtKdbFile); }, 0},
        {spLastPass, "demo-lastpass.csv",
         [](TMainImportWin5& w) {
             w.edtLastPassKey->setText(QStringLiteral("demo-lastpass"));
             w.btnLoadCsv->click();
         },
         6},
        {spOnePassword, "demo.1pux", [&](TMainImportWin5& w) { enter(w.edtOnePuxFile); }, 0},
        {spIvlx, "demo.ivlx",
         [](TMainImportWin5& w) {
             w.edtIvlxPassword->setText(QStringLiteral("demo-ivlx"));
             w.btnLoadIvlx->click();
         },
         0},
    };
    for (const TCase& c : cases) {
        Window->SourcePages->setCurrentIndex(c.Page);
        // VLX_DEMO_DIR is a string literal, so it is joined to "/" at compile time.
        const QString file = QStringLiteral(VLX_DEMO_DIR "/") + QString::fromLatin1(c.File);
        Window->FileEditOf(c.Page)->setText(file);
        guitest::TModalDriver driver;
        // Only the KDB page asks for a master password in a dialog. The LastPass and IVLX cases
        // type their key into the page before pressing the load button.
        if (c.Page == spKdb)
            driver.Expect<TKeePswdDialog>(QStringLiteral("master password"), [](TKeePswdDialog* d) {
                d->edtKeePassPswd->setText(QStringLiteral("demo-kdb"));
                d->btnOK->click();
            });
        driver.Expect<TRootGroupList>(QStringLiteral("root folders"),
                                      [](TRootGroupList* d) { d->btnOK->click(); });
        c.Start(*Window);
        ASSERT_TRUE(driver.Done()) << c.File << ": " << driver.Failure().toStdString();
        EXPECT_GT(Window->Loader()->Count(), 0) << c.File;
        if (c.Records > 0)
            EXPECT_EQ(Window->Loader()->Count(), c.Records) << c.File;
        // Every loaded record starts marked, whatever the source.
        EXPECT_EQ(Window->Loader()->CountOfMarked(), Window->Loader()->Count()) << c.File;
        // The next page is a new task: leave this one without keeping the preview.
        guitest::TModalDriver leave;
        leave.ExpectMessage(QStringLiteral("Do you want to leave"), QMessageBox::Yes);
        Window->SourcePages->setCurrentIndex(spCsv);
        ASSERT_TRUE(leave.Done()) << leave.Failure().toStdString();
    }
}

TEST_F(MainWindowPreview, CancelStopsALongKeyDerivation) {
    // A KDBX whose key derivation would take the reader tens of seconds.
    const QString slow = Dir.filePath(QStringLiteral("slow.kdbx"));
    {
        // The block closes both files, so the copy is written out in full before the window opens
        // it.
        QFile fixture(QStringLiteral(VLX_KDBX_FIXTURES "/kdbx20-aes-aeskdf-salsa20-gzip.kdbx"));
        QFile copy(slow);
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly));
        copy.write(KeePassTest::WithLongAesKdf(fixture.readAll()));
    }
    Window->SourcePages->setCurrentIndex(spKdbx);
    Window->edtKdbxFile->setText(slow);
    guitest::TModalDriver driver;
    driver.Expect<TKeePswdDialog>(QStringLiteral("master password"), [](TKeePswdDialog* d) {
        // This is the fixture's own password; it contains a non-ASCII letter.
        d->edtKeePassPswd->setText(QStringLiteral("fixture-P\u00e4ssword"));
        d->btnOK->click();
    });
    // The progress dialog is cancelled as soon as it appears. The load must then end with no error
    // box and no records.
    driver.Expect<QProgressDialog>(QStringLiteral("opening, cancelled"),
                                   [](QProgressDialog* d) { d->cancel(); });
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(Window->edtKdbxFile, Qt::Key_Return);
    EXPECT_TRUE(driver.Done()) << driver.Failure().toStdString();
    // No error box (the driver would have met it) and no preview; the window answers again.
    EXPECT_EQ(Window->Loader()->Count(), 0);
    // Finishing well under 20 s shows the derivation was stopped rather than run to the end.
    EXPECT_LT(timer.elapsed(), 20000);
}

TEST_F(MainWindowPreview, AFileThatIsNotTheDatabaseIsReportedBeforeAnyPasswordIsAsked) {
    const QString text = Dir.filePath(QStringLiteral("notes.kdbx"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("just some notes\n");
    }
    // This file is never created, so the XML case meets a missing file.
    const QString absent = Dir.filePath(QStringLiteral("absent.xml"));
    struct TCase {
        TSourcePage Page;
        QLineEdit* Edit;
        QString File;
        QString Message;
    };
    const TCase cases[] = {
        {spXml, Window->edtXmlFile, absent, QStringLiteral("File \"%1\" does not exist.").arg(absent)},
        {spKdbx, Window->edtKdbxFile, Dir.path(),
         QStringLiteral("\"%1\" is a folder, not a file.").arg(Dir.path())},
        {spKdbx, Window->edtKdbxFile, text,
         QStringLiteral("File \"%1\" is not a valid KDBX file.").arg(text)},
        {spKdb, Window->edtKdbFile, text, QStringLiteral("File \"%1\" is not a valid KDB file.").arg(text)},
    };
    // Each case switches to its page, enters the path and presses Return. The only dialog expected
    // is the error box with that exact wording.
    for (const TCase& c : cases) {
        Window->SourcePages->setCurrentIndex(c.Page);
        c.Edit->setText(c.File);
        // A password dialog first would keep the driver waiting for the message in vain.
        guitest::TModalDriver driver;
        driver.ExpectMessage(c.Message, QMessageBox::Ok);
        QTest::keyClick(c.Edit, Qt::Key_Return);
        // The driver log lists the dialogs it met, which shows what appeared in place of the
        // message.
        EXPECT_TRUE(driver.Done()) << c.Message.toStdString() << ": " << driver.Failure().toStdString()
                                   << driver.Log().join(u',').toStdString();
    }
}

TEST_F(MainWindowPreview, AWrongMasterPasswordIsAskedAgainWithTheReason) {
    Window->SourcePages->setCurrentIndex(spKdbx);
    Window->edtKdbxFile->setText(QStringLiteral(VLX_DEMO_KDBX));
    guitest::TModalDriver driver;
    // This value shows whether the first callback ran at all, as opposed to it running and finding
    // no reason.
    QString firstReason = QStringLiteral("(not read)");
    driver.Expect<TKeePswdDialog>(QStringLiteral("master password: wrong"), [&](TKeePswdDialog* d) {
        // The rejection label is read only while visible. The first dialog has not seen a wrong
        // password yet, so it must give an empty string.
        firstReason = d->stRejection->isVisible() ? d->stRejection->text() : QString();
        d->edtKeePassPswd->setText(QStringLiteral("wrong"));
        d->btnOK->click();
    });
    QString reason;
    driver.Expect<TKeePswdDialog>(QStringLiteral("master password again"), [&](TKeePswdDialog* d) {
        reason = d->stRejection->isVisible() ? d->stRejection->text() : QString();
        // The correct password for the demo KDBX follows, so the load goes on to the root-folder
        // list and ends with 5 records.
        d->edtKeePassPswd->setText(QStringLiteral("demo-kdbx"));
        d->btnOK->click();
    });
    driver.Expect<TRootGroupList>(QStringLiteral("root folders"),
                                  [](TRootGroupList* d) { d->btnOK->click(); });
    QTest::keyClick(Window->edtKdbxFile, Qt::Key_Return);
    ASSERT_TRUE(driver.Done()) << driver.Failure().toStdString() << driver.Log().join(u',').toStdString();
    EXPECT_EQ(firstReason, QString());
    EXPECT_EQ(reason, QStringLiteral("KDBX: Failed to load the file. Master password is invalid."));
    EXPECT_EQ(Window->Loader()->Count(), 5);
}

TEST_F(MainWindowPreview, SettingsSaveTakesThePathsAndEmptiesTheKeePassFields) {
    Window->edtKdbxFile->setText(QStringLiteral("/data/a.kdbx"));
    Window->edtXmlFile->setText(QStringLiteral("/data/a.xml"));
    QString chosenPath = QStringLiteral("unset");
    QString defaultPath;
    guitest::TModalDriver driver;
    driver.Expect<TSettings>(QStringLiteral("settings: Save unchanged"), [&](TSettings* d) {
        // With no library chosen the path is empty, and the field's placeholder shows the default
        // that is used instead.
        chosenPath = d->GetKeePass2ExePath();
        defaultPath = d->edtKeePass2ExePath->placeholderText();
        // Save empties the KDBX file field but leaves the XML field alone, as checked below.
        d->btnSave->click();
    });
    QTest::mouseClick(Window->btnSettings, Qt::LeftButton);
    ASSERT_TRUE(driver.Done()) << driver.Failure().toStdString();
    EXPECT_TRUE(chosenPath.isEmpty()) << "none chosen: the default is used";
    EXPECT_TRUE(defaultPath.endsWith(QStringLiteral("/libkdbx.so"))) << "found next to the program";
    EXPECT_TRUE(Window->edtKdbxFile->text().isEmpty());
    EXPECT_EQ(Window->edtXmlFile->text(), QStringLiteral("/data/a.xml"));

    guitest::TModalDriver cancel;
    // Cancel leaves the newly typed KDBX path untouched.
    cancel.Expect<TSettings>(QStringLiteral("settings: Cancel"), [](TSettings* d) { d->btnCancel->click(); });
    Window->edtKdbxFile->setText(QStringLiteral("/data/b.kdbx"));
    QTest::mouseClick(Window->btnSettings, Qt::LeftButton);
    ASSERT_TRUE(cancel.Done()) << cancel.Failure().toStdString();
    EXPECT_EQ(Window->edtKdbxFile->text(), QStringLiteral("/data/b.kdbx"));
}

TEST(MainWindowFaults, AFaultInALoadBecomesAnErrorBoxAndTheWindowAndItsSettingsSurvive) {
    guitest::App();
    QTemporaryDir dir;
    const TMainWindowOptions options{dir.path() + u'/', QStringLiteral("VlxImporter"),
                                     dir.filePath(QStringLiteral("cfg"))};
    // This is the user settings file the window reads. It is written before the window is built so
    // that the window picks up the chosen library at start.
    const QString settingsFile = dir.filePath(QStringLiteral("cfg/VlxImporter/VlxImporter.cfg"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsFile).absolutePath()));
    {
        // The user chose a KDB reader library that throws when it opens a database.
        QFile file(settingsFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // VLX_THROWING_KEEPASS1 is a string literal, joined to the key text at compile time.
        file.write("[KeePass]\nKeePassLibC32 Path=" VLX_THROWING_KEEPASS1 "\n");
    }
    TMainImportWin5 window(options);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The address is set here so that it can be found in the settings file after closing.
    window.edtVlxUrl->setText(QStringLiteral("https://vault.example.com:8843/"));

    window.SourcePages->setCurrentIndex(spKdb);
    window.edtKdbFile->setText(QStringLiteral(VLX_DEMO_DIR "/demo.kdb"));
    guitest::TModalDriver driver;
    driver.Expect<TKeePswdDialog>(QStringLiteral("master password"), [](TKeePswdDialog* d) {
        d->edtKeePassPswd->setText(QStringLiteral("demo-kdb"));
        d->btnOK->click();
    });
    // The library throwing during the open must show as this message box after the password
    // dialog. No records are kept from the load.
    driver.ExpectMessage(QStringLiteral("the reader library broke down"), QMessageBox::Ok);
    QTest::keyClick(window.edtKdbFile, Qt::Key_Return);
    ASSERT_TRUE(driver.Done()) << driver.Failure().toStdString() << driver.Log().join(", ").toStdString();
    EXPECT_EQ(window.Loader()->Count(), 0) << "nothing of the failed load is shown";

    // The window goes on: another page loads.
    window.SourcePages->setCurrentIndex(spXml);
    window.edtXmlFile->setText(QStringLiteral(VLX_DEMO_XML));
    guitest::TModalDriver again;
    again.Expect<TRootGroupList>(QStringLiteral("root folders"),
                                 [](TRootGroupList* d) { d->btnOK->click(); });
    QTest::keyClick(window.edtXmlFile, Qt::Key_Return);
    ASSERT_TRUE(again.Done()) << again.Failure().toStdString();
    EXPECT_EQ(window.Loader()->Count(), 5);

    // And its settings are written when it closes.
    EXPECT_TRUE(window.close());
    QFile file(settingsFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("URL=https://vault.example.com:8843/"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("KeePassLibC32 Path=" VLX_THROWING_KEEPASS1)))
        << text.toStdString();
}
