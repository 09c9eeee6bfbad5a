/*
 * Holds the fixture that every import-run test shares. SetUp creates the application object,
 * checks that the simulated server is running, and opens the main import window with its files in
 * a temporary directory and the server's URL filled in. The helper methods queue answers on a
 * TModalDriver: standing answers for dialogs that may show up at any point, and Expect steps that
 * must come in order. The answers must be queued before the click that opens the first dialog,
 * because the driver answers while that click is still inside the dialogs' modal loops. RecordsIn
 * and StampOf read back what the server stored, so a test can compare it with what the windows
 * showed.
 */
#pragma once
// The window against vaultik-sim with its demo configuration (user demo/demo,
// access code demo), and the answers most import runs give on the way.

#include "CommonLoader.h"
#include "GuiTestSupport.h"
#include "Import.Dlg.AccessCode.h"
#include "Import.Dlg.CertificateTrust.h"
#include "Import.Dlg.Confirmation.h"
#include "Import.Dlg.ExportingStatus.h"
#include "Import.Dlg.ImportStamp.h"
#include "Import.Dlg.KeePswd.h"
#include "Import.Dlg.Login.h"
#include "Import.Dlg.MethodTree.h"
#include "Import.Dlg.NewSafeBox.h"
#include "Import.Dlg.ReportWin.h"
#include "Import.Dlg.RootGroupList.h"
#include "Import.Dlg.SafeBox.h"
#include "Import.Dlg.SafeBoxList.h"
#include "Import.Dlg.TagProblem.h"
#include "Import.VLX.MainAll.h"
#include "Import.VLX.MarkTableView.h"
#include "VaultikSim.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace Import;
using guitest::TModalDriver;

// The standing access-code answer uses this, and so do the tests that enter the code as an ordered
// step or through a direct client.
inline const QString AccessCode = QStringLiteral("demo");

// Splitting on CRLF with empty parts skipped ignores a trailing line break, so a note "a\r\nS\r\n"
// gives {"a","S"} and so "S". A missing or empty note gives an empty string.
inline QString StampOf(const QJsonObject& record) {
    // The stamp is the note's last line.
    const QStringList lines =
        record[QStringLiteral("note")].toString().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

class ImportRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object must exist before the window below is created.
        guitest::App();
        ASSERT_TRUE(Sim.IsRunning()) << Sim.ErrorText().toStdString();
        // The options give a path with a trailing slash and a config file inside this test's own
        // temporary directory, so no test reads settings that another test wrote.
        Window = std::make_unique<TMainImportWin5>(TMainWindowOptions{
            Dir.path() + u'/', QStringLiteral("VlxImporter"), Dir.filePath(QStringLiteral("cfg"))});
        Window->show();
        // Later simulated clicks and key presses need a window that is already exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        Window->edtVlxUrl->setText(Sim.BaseUrl());
    }
    // Only the window is closed here. Window itself is destroyed with the fixture, and it goes
    // before Dir because members are destroyed in reverse order.
    void TearDown() override { Window->close(); }

    // The dialogs that may show up anywhere once: the sim's certificate and the access code.
    void AnswerCertificateAndAccessCode(TModalDriver& driver) {
        // The driver tries standing answers only when the front expected step does not match, and
        // they apply any number of times.
        driver.Always<TCertificateTrustDialog>([](TCertificateTrustDialog* d) { d->btnTrustOnce->click(); });
        driver.Always<TAccessCodeDialog>([](TAccessCodeDialog* d) {
            d->edtVlxAccessCode->setText(AccessCode);
            d->btnNext->click();
        });
    }
    void ExpectLogin(TModalDriver& driver, const QString& password) {
        driver.Expect<TLoginDialog>(QStringLiteral("login ") + password, [password](TLoginDialog* d) {
            d->SetDomain(QStringLiteral("SYSTEM"));
            d->SetUsername(QStringLiteral("demo"));
            d->SetPassword(password);
            d->btnConnect->click();
        });
    }
    void ExpectMethod(TModalDriver& driver, TImportMethod method, QStringList* tree = nullptr) {
        driver.Expect<TImportedMethodTree>(QStringLiteral("method"), [method, tree](TImportedMethodTree* d) {
            // setCurrentIndex does not emit activated, so the signal is emitted by hand to run
            // whatever the dialog does on a user's choice.
            d->cbxMethod->setCurrentIndex(method);
            emit d->cbxMethod->activated(method);
            // QTreeWidgetItemIterator walks every item depth-first, so tree gets the first column
            // of the whole preview, nested items included.
            if (tree)
                for (QTreeWidgetItemIterator it(d->tvPreview); *it; ++it)
                    *tree << (*it)->text(0);
            d->btnNext->click();
        });
    }
    // An existing box chosen from the list.
    void ExpectExistingBox(TModalDriver& driver, const QString& line) {
        // These three steps must stay in this order. When the list closes, the destination dialog
        // is the active modal again and it differs from the window answered last, so the driver
        // takes it as the third step.
        driver.Expect<TSafeBoxDialog>(QStringLiteral("destination"),
                                      [](TSafeBoxDialog* d) { d->btnList->click(); });
        driver.Expect<TSafeBoxList>(QStringLiteral("box list"), [line](TSafeBoxList* d) {
            const auto items = d->lbItems->findItems(line, Qt::MatchStartsWith);
            // If no line starts with the given text, nothing is selected and OK is still pressed.
            if (!items.isEmpty())
                d->lbItems->setCurrentItem(items.first());
            d->btnOK->click();
        });
        driver.Expect<TSafeBoxDialog>(QStringLiteral("destination chosen"),
                                      [](TSafeBoxDialog* d) { d->btnNext->click(); });
    }

    // The answers of a run into an existing box, from the certificate to the stamp
    // kept as proposed: the confirmation and what follows are the test's own.
    void ExpectRunIntoExistingBox(TModalDriver& driver, const QString& box) {
        // Standing answers go first, then the steps in the order the run shows them. The caller
        // adds the confirmation and what follows.
        AnswerCertificateAndAccessCode(driver);
        driver.Always<TTagProblemDlg>([](TTagProblemDlg* d) { d->btnContinue->click(); });
        ExpectMethod(driver, imSpecifyBox);
        ExpectLogin(driver, QStringLiteral("demo"));
        ExpectExistingBox(driver, box);
        driver.Expect<TImportStampDialog>(QStringLiteral("stamp"),
                                          [](TImportStampDialog* d) { d->btnNext->click(); });
    }

    // Confirms with the sim's answers slowed, so that the run is still going when the
    // progress window is answered.
    void ConfirmSlowly(TModalDriver& driver) {
        driver.Expect<TConfirmationDialog>(QStringLiteral("confirmation"), [this](TConfirmationDialog* d) {
            // The delay is set inside the answer, just before Import, so the dialogs before it run
            // at full speed. It stays in force until the test resets it, as AbortAnsweredNoThenYes
            // does with 0.
            Sim.DelayAnswers(250);
            d->btnImport->click();
        });
    }

    // Presses Import and reads the report, once every dialog expected before it was answered.
    void ImportAndReadReport(TModalDriver& driver, QString& report) {
        // The report step must be queued before the click.
        driver.Expect<TReportWin>(QStringLiteral("report"), [&report](TReportWin* d) {
            report = d->PlainText();
            d->btnOK->click();
        });
        // The click returns only after the whole chain of modal dialogs has ended, so Done can be
        // checked straight after it. A failed ASSERT here returns only from this helper, which is
        // why callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        QTest::mouseClick(Window->btnImport, Qt::LeftButton);
        ASSERT_TRUE(driver.Done()) << driver.Failure().toStdString() << "\n"
                                   << driver.Log().join(", ").toStdString();
    }

    // This uses a driver of its own, so it must finish before a test sets up the driver for the
    // import.
    void LoadDemoKdbx(const QStringList& unmarkedFolders) {
        Window->SourcePages->setCurrentIndex(spKdbx);
        Window->edtKdbxFile->setText(QStringLiteral(VLX_DEMO_KDBX));
        TModalDriver driver;
        driver.Expect<TKeePswdDialog>(QStringLiteral("master password"), [](TKeePswdDialog* d) {
            d->edtKeePassPswd->setText(QStringLiteral("demo-kdbx"));
            d->btnOK->click();
        });
        driver.Expect<TRootGroupList>(QStringLiteral("root folders"), [unmarkedFolders](TRootGroupList* d) {
            QAbstractItemModel* model = d->gridGroups->model();
            // For each row whose column 1 names one of the given folders, column 0 is made current
            // and Space is pressed. The comma operator keeps both calls in the single if body.
            for (int row = 0; row < model->rowCount(); ++row)
                if (unmarkedFolders.contains(model->index(row, 1).data().toString()))
                    d->gridGroups->setCurrentIndex(model->index(row, 0)),
                        QTest::keyClick(d->gridGroups, Qt::Key_Space);
            d->btnOK->click();
        });
        QTest::keyClick(Window->edtKdbxFile, Qt::Key_Return);
        ASSERT_TRUE(driver.Done()) << driver.Failure().toStdString() << driver.Log().join(", ").toStdString();
    }

    // The records of the box of that name, on the fixture's server or another.
    QJsonArray RecordsIn(const QString& boxName, vlxtest::VaultikSim* sim = nullptr) {
        // If no box has the name, boxId stays at -1, which only a record with boxId -1 would
        // match. If several boxes share the name, the last one wins. Records flagged deleted are
        // counted too.
        const QJsonObject store = (sim ? *sim : Sim).Store();
        int boxId = -1;
        for (const QJsonValue& box : store[QStringLiteral("boxes")].toArray())
            if (box[QStringLiteral("name")].toString() == boxName)
                boxId = box[QStringLiteral("id")].toInt();
        QJsonArray records;
        for (const QJsonValue& record : store[QStringLiteral("records")].toArray())
            if (record[QStringLiteral("boxId")].toInt() == boxId)
                records.append(record);
        return records;
    }

    vlxtest::VaultikSim Sim{vlxtest::VaultikSimOptions{{}, QStringLiteral(VLX_SIM_DEMO_CONFIG), {}, false}};
    // Dir is declared before Window, so the window is destroyed while its directory still exists.
    QTemporaryDir Dir;
    std::unique_ptr<TMainImportWin5> Window;
};
