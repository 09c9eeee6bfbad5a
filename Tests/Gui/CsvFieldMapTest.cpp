// The two windows that build a CSV field map: the password column chooser and
// the Field Map window, driven offscreen.

#include "GuiTestSupport.h"
#include "Import.Dlg.FieldMaps.h"
#include "Import.Dlg.SelectPswdCol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Import;

namespace {

QString WriteFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

TCsvParamRec PasswordInC() {
    TCsvParamRec p;
    p.Init();
    p.Separator = u',';
    p.SetColumn(PasswordClm, QStringLiteral("C"));
    return p;
}

QString Cell(const TFieldMapForm& form, int row, int column) {
    const QAbstractItemModel* model = form.gridMap->model();
    return model->data(model->index(row, column), Qt::DisplayRole).toString();
}

// Shows the form and waits until it has read its file.
void ShowAndRead(TFieldMapForm& form) {
    form.show();
    ASSERT_TRUE(guitest::WaitFor([&] { return form.Csv().RowCount() > 0; }));
}

} // namespace

TEST(PswdColDialog, KeysClicksAndTheUnderlinedLetter) {
    guitest::App();
    TPswdColDlg dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Password Column");
    EXPECT_TRUE(dialog.btnNone->isChecked());
    EXPECT_TRUE(dialog.GetSelectedClm().isEmpty());

    QTest::keyClick(dialog.btnNone, Qt::Key_K);
    EXPECT_EQ(dialog.GetSelectedClm(), "K");
    EXPECT_EQ(dialog.btnLetters['K' - 'A']->text(), "&K");
    QTest::keyClick(dialog.btnLetters['K' - 'A'], Qt::Key_B);
    EXPECT_EQ(dialog.GetSelectedClm(), "B");
    EXPECT_EQ(dialog.btnLetters['K' - 'A']->text(), "K") << "the earlier letter loses its mark";
    // Space on a focused letter chooses none rather than pressing the letter.
    QTest::keyClick(dialog.btnLetters['B' - 'A'], Qt::Key_Space);
    EXPECT_TRUE(dialog.GetSelectedClm().isEmpty());
    EXPECT_EQ(dialog.btnLetters['B' - 'A']->text(), "B");
    QTest::mouseClick(dialog.btnLetters['Q' - 'A'], Qt::LeftButton);
    EXPECT_EQ(dialog.GetSelectedClm(), "Q");
    QTest::keyClick(dialog.btnLetters['Q' - 'A'], Qt::Key_PageDown);
    EXPECT_TRUE(dialog.GetSelectedClm().isEmpty());
    EXPECT_TRUE(dialog.isVisible());

    QTest::mouseDClick(dialog.btnLetters['P' - 'A'], Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.GetSelectedClm(), "P");
}

TEST(FieldMapWindow, ShowsTheFileWithPasswordsHiddenAndGivesTheMap) {
    guitest::App();
    QTemporaryDir dir;
    const QString csv =
        WriteFile(dir, "logins.csv", "Site,User,Pass,Note\r\nMail,jo,secret1,n1\r\nBank,ann,pw,n2\r\n");
    TFieldMapForm form;
    EXPECT_EQ(form.windowTitle(), "Field Map");
    EXPECT_FALSE(form.btnOK->isEnabled());
    form.SetParams(csv, PasswordInC());
    EXPECT_TRUE(form.btnOK->isEnabled());
    ShowAndRead(form);

    EXPECT_EQ(form.Csv().RowCount(), 3);
    EXPECT_EQ(Cell(form, 1, 0), "Mail");
    EXPECT_EQ(Cell(form, 1, 2), "*******");
    form.gridMap->setCurrentIndex(form.gridMap->model()->index(1, 2));
    EXPECT_EQ(Cell(form, 1, 2), "secret1") << "the focused cell shows its text";
    EXPECT_EQ(Cell(form, 2, 2), "**");
    EXPECT_EQ(form.gridMap->model()->rowCount(), 20);
    EXPECT_EQ(form.gridMap->model()->columnCount(), 26);

    const QAbstractItemModel* model = form.gridMap->model();
    EXPECT_EQ(model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), " Password ▽\n  C");
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QString(14, u' ') + QStringLiteral("▽\n  A"));

    form.ApplyFieldMenuCode(0, CsvFieldInfo(NameClm).MenuCode);
    form.ApplyFieldMenuCode(3, CsvFieldInfo(NoteXClm).MenuCode);
    EXPECT_EQ(model->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), " Note 10  ▽\n  D");
    // A field moves: the column it leaves has none.
    form.ApplyFieldMenuCode(1, CsvFieldInfo(NameClm).MenuCode);
    EXPECT_EQ(form.FieldOfColumn(0), -1);
    EXPECT_EQ(form.ColumnOfField(NameClm), 1);
    form.ApplyFieldMenuCode(1, CsvMenuNone);
    form.ApplyFieldMenuCode(0, CsvFieldInfo(NameClm).MenuCode);
    form.ApplyFieldMenuCode(1, CsvFieldInfo(LoginClm).MenuCode);

    form.chbNoteTitles->setChecked(true);
    form.cbxSeparator->setCurrentIndex(0);
    const TCsvParamRec params = form.GetParams();
    EXPECT_EQ(params.ColChars[NameClm], "A");
    EXPECT_EQ(params.ColChars[LoginClm], "B");
    EXPECT_EQ(params.ColChars[PasswordClm], "C");
    EXPECT_EQ(params.ColChars[NoteXClm], "D");
    EXPECT_TRUE(params.ColChars[DescriptionClm].isEmpty());
    EXPECT_EQ(params.ColInts.Clm[DescriptionClm], -1);
    EXPECT_EQ(params.Separator, u',');
    EXPECT_EQ(params.StartRow, 0);
    EXPECT_EQ(params.EndRow, CsvRowsToTheEnd);
    EXPECT_TRUE(params.UseNoteTitles);
}

TEST(FieldMapWindow, HeaderClickOpensTheFieldMenu) {
    guitest::App();
    TFieldMapForm form;
    form.show();
    QTimer::singleShot(50, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            ADD_FAILURE() << "no field menu";
            return;
        }
        for (QAction* action : menu->actions())
            if (action->text() == "Login") {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        menu->close();
    });
    QHeaderView* header = form.gridMap->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(4) + 5, header->height() / 2));
    EXPECT_EQ(form.ColumnOfField(LoginClm), 4);
    EXPECT_TRUE(form.btnOK->isEnabled());
}

TEST(FieldMapWindow, RowRulesAndMarks) {
    guitest::App();
    TFieldMapForm form;
    form.ApplyRowMenuCode(3, CsvMenuStartRow);
    form.ApplyRowMenuCode(5, CsvMenuEndRow);
    EXPECT_EQ(form.RowHeader(3), " 3    ┏");
    EXPECT_EQ(form.RowHeader(5), " 5    ┗");
    EXPECT_EQ(form.RowHeader(4), " 4");
    // An end row above the start row is cleared.
    form.ApplyRowMenuCode(2, CsvMenuEndRow);
    EXPECT_TRUE(form.edtEndRow->text().isEmpty());
    EXPECT_EQ(form.EndRow(), CsvRowsToTheEnd);
    form.ApplyRowMenuCode(3, CsvMenuEndRow);
    EXPECT_EQ(form.RowHeader(3), " 3    ╞");
    // A start row below the end row is cleared too.
    form.ApplyRowMenuCode(7, CsvMenuStartRow);
    EXPECT_TRUE(form.edtStartRow->text().isEmpty());
    form.ApplyRowMenuCode(3, CsvMenuClearRow);
    EXPECT_TRUE(form.edtEndRow->text().isEmpty());

    // Enter in a row box applies the rules and does not close the window.
    form.show();
    form.edtStartRow->setText(QStringLiteral("0"));
    form.edtStartRow->setFocus();
    QTest::keyClick(form.edtStartRow, Qt::Key_Return);
    EXPECT_TRUE(form.edtStartRow->text().isEmpty());
    EXPECT_TRUE(form.isVisible());
    form.edtStartRow->setText(QStringLiteral("1"));
    form.edtEndRow->setText(QStringLiteral("1"));
    form.chbNoteTitles->setChecked(true);
    EXPECT_EQ(form.edtStartRow->text(), "2");
    EXPECT_EQ(form.edtEndRow->text(), "2");
    const TCsvParamRec params = form.GetParams();
    EXPECT_EQ(params.StartRow, 2);
    EXPECT_EQ(params.EndRow, 2);
}

TEST(FieldMapWindow, EncodingSeparatorAndColumnsBeyondZ) {
    guitest::App();
    QTemporaryDir dir;
    QByteArray wide;
    for (int i = 1; i <= 28; ++i)
        wide += (i > 1 ? ";" : "") + QByteArray::number(i);
    const QString csv = WriteFile(dir, "wide.csv", wide + "\r\nCaf\xE9;x\r\n");
    TCsvParamRec p = PasswordInC();
    p.Separator = u';';
    p.CodePage = cpUTF8;
    p.SetColumn(NoteXClm, QStringLiteral("AB"));
    p.Convert();
    TFieldMapForm form;
    form.SetParams(csv, p);
    guitest::TModalDriver driver;
    driver.ExpectMessage(QStringLiteral("Wrong encoding. Try other."), QMessageBox::Ok);
    form.show();
    ASSERT_TRUE(guitest::WaitFor([&] { return driver.Done(); })) << driver.Failure().toStdString();
    EXPECT_EQ(form.Csv().RowCount(), 0);

    // "default" is the code page of the locale's language.
    const QByteArray oldLocale = qgetenv("LC_ALL");
    qputenv("LC_ALL", "de_DE");
    form.cbxEncoding->setCurrentIndex(0);
    oldLocale.isNull() ? qunsetenv("LC_ALL") : qputenv("LC_ALL", oldLocale);
    ASSERT_EQ(form.Csv().RowCount(), 2);
    EXPECT_EQ(form.Csv().AsString(2, 1), QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(form.Csv().MaxColCount(), 28);
    EXPECT_EQ(form.gridMap->model()->columnCount(), 28);
    EXPECT_EQ(form.gridMap->model()->headerData(27, Qt::Horizontal, Qt::DisplayRole).toString(),
              " Note 10  ▽\n  AB");
    EXPECT_EQ(form.GetParams().ColChars[NoteXClm], "AB");

    form.cbxSeparator->setCurrentIndex(0); // comma: one column now
    EXPECT_EQ(form.Csv().AsString(1, 1), QString::fromLatin1(wide));
    EXPECT_EQ(form.Csv().RowsColCount(1), 1);
}

TEST(FieldMapWindow, MapFilesSavedLoadedAndCleared) {
    guitest::App();
    QTemporaryDir dir;
    TFieldMapForm form;
    TCsvParamRec p = PasswordInC();
    p.Separator = u'\t';
    p.CodePage = cpUTF16;
    p.SetColumn(NameClm, QStringLiteral("A"));
    p.SetColumn(SecNote1Clm, QStringLiteral("F"));
    p.StartRow = 2;
    p.EndRow = 9;
    p.Convert();
    form.SetParams(QString(), p);
    const QString map = dir.filePath(QStringLiteral("mine.map"));
    ASSERT_TRUE(form.SaveMap(map));
    EXPECT_EQ(form.LastMapFolder(), QDir(dir.path()).absolutePath());
    TCsvParamRec saved;
    ASSERT_TRUE(ReadCsvMapFile(map, saved));
    EXPECT_EQ(saved, form.GetParams());

    form.ClearMap();
    EXPECT_FALSE(form.btnOK->isEnabled());
    EXPECT_EQ(form.cbxSeparator->currentIndex(), 0);
    EXPECT_EQ(form.cbxEncoding->currentIndex(), 0);
    EXPECT_EQ(form.edtStartRow->text(), "2") << "the row boxes keep their values";
    EXPECT_EQ(form.edtEndRow->text(), "9");

    ASSERT_TRUE(form.LoadMap(map));
    EXPECT_EQ(form.GetParams(), saved);
    EXPECT_EQ(form.cbxSeparator->currentText(), "tab");
    EXPECT_EQ(form.cbxEncoding->currentText(), "Unicode (little endian)");

    guitest::TModalDriver driver;
    driver.ExpectMessage(QStringLiteral("\" does not exist."), QMessageBox::Ok);
    EXPECT_FALSE(form.LoadMap(dir.filePath(QStringLiteral("none.map"))));
    const QString notMap = WriteFile(dir, "other.map", "[Other]\nx=1\n");
    driver.ExpectMessage(QStringLiteral("is not CSV file map."), QMessageBox::Ok);
    EXPECT_FALSE(form.LoadMap(notMap));
    EXPECT_TRUE(driver.Done()) << driver.Failure().toStdString();
    EXPECT_FALSE(form.btnOK->isEnabled()) << "the empty map results";
}
