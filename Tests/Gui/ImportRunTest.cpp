// Whole import runs through the windows against vaultik-sim with its demo
// configuration (user demo/demo, access code demo).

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

namespace {

const QString AccessCode = QStringLiteral("demo");

QString StampOf(const QJsonObject& record) {
    // The stamp is the note's last line.
    const QStringList lines =
        record[QStringLiteral("note")].toString().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

} // namespace

class ImportRun : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::App();
        ASSERT_TRUE(Sim.IsRunning()) << Sim.ErrorText().toStdString();
        Window = std::make_unique<TMainImportWin5>(TMainWindowOptions{
            Dir.path() + u'/', QStringLiteral("VlxImporter"), Dir.filePath(QStringLiteral("cfg"))});
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        Window->edtVlxUrl->setText(Sim.BaseUrl());
    }
    void TearDown() override { Window->close(); }

    // The dialogs that may show up anywhere once: the sim's certificate and the access code.
    void AnswerCertificateAndAccessCode(TModalDriver& driver) {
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
            d->cbxMethod->setCurrentIndex(method);
            emit d->cbxMethod->activated(method);
            if (tree)
                for (QTreeWidgetItemIterator it(d->tvPreview); *it; ++it)
                    *tree << (*it)->text(0);
            d->btnNext->click();
        });
    }
    // An existing box chosen from the list.
    void ExpectExistingBox(TModalDriver& driver, const QString& line) {
        driver.Expect<TSafeBoxDialog>(QStringLiteral("destination"),
                                      [](TSafeBoxDialog* d) { d->btnList->click(); });
        driver.Expect<TSafeBoxList>(QStringLiteral("box list"), [line](TSafeBoxList* d) {
            const auto items = d->lbItems->findItems(line, Qt::MatchStartsWith);
            if (!items.isEmpty())
                d->lbItems->setCurrentItem(items.first());
            d->btnOK->click();
        });
        driver.Expect<TSafeBoxDialog>(QStringLiteral("destination chosen"),
                                      [](TSafeBoxDialog* d) { d->btnNext->click(); });
    }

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
            for (int row = 0; row < model->rowCount(); ++row)
                if (unmarkedFolders.contains(model->index(row, 1).data().toString()))
                    d->gridGroups->setCurrentIndex(model->index(row, 0)),
                        QTest::keyClick(d->gridGroups, Qt::Key_Space);
            d->btnOK->click();
        });
        QTest::keyClick(Window->edtKdbxFile, Qt::Key_Return);
        ASSERT_TRUE(driver.Done()) << driver.Failure().toStdString() << driver.Log().join(", ").toStdString();
    }

    QJsonArray RecordsIn(const QString& boxName) {
        const QJsonObject store = Sim.Store();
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
    QTemporaryDir Dir;
    std::unique_ptr<TMainImportWin5> Window;
};

TEST_F(ImportRun, KdbxIntoANewBoxThroughEveryDialog) {
    LoadDemoKdbx({QStringLiteral("Private")});
    ASSERT_EQ(Window->Loader()->Count(), 4) << "two of three folders";

    TModalDriver driver;
    driver.Always<TCertificateTrustDialog>([](TCertificateTrustDialog* d) { d->btnTrustOnce->click(); });
    QStringList tree;
    ExpectMethod(driver, imSpecifyBox, &tree);
    ExpectLogin(driver, QStringLiteral("wrong"));
    driver.ExpectMessage(QStringLiteral("Login failed: unknown user name or bad password"), QMessageBox::Ok);
    ExpectLogin(driver, QStringLiteral("demo"));
    driver.Expect<TSafeBoxDialog>(QStringLiteral("destination"),
                                  [](TSafeBoxDialog* d) { d->btnList->click(); });
    QStringList listed;
    driver.Expect<TSafeBoxList>(QStringLiteral("box list"), [&listed](TSafeBoxList* d) {
        for (int i = 0; i < d->lbItems->count(); ++i)
            listed << d->lbItems->item(i)->text();
        d->btnNew->click();
    });
    driver.Expect<TNewSafeBoxDialog>(QStringLiteral("new box"), [](TNewSafeBoxDialog* d) {
        d->edtName->setText(QStringLiteral("  Imported  "));
        d->btnSave->click();
    });
    driver.Expect<TAccessCodeDialog>(QStringLiteral("access code"), [](TAccessCodeDialog* d) {
        d->edtVlxAccessCode->setText(AccessCode);
        d->btnNext->click();
    });
    QString chosen;
    driver.Expect<TSafeBoxDialog>(QStringLiteral("destination chosen"), [&chosen](TSafeBoxDialog* d) {
        chosen = d->edtTarget->text();
        d->btnNext->click();
    });
    QStringList missingTags;
    driver.Expect<TTagProblemDlg>(QStringLiteral("missing tags"), [&missingTags](TTagProblemDlg* d) {
        for (int i = 0; i < d->lbTags->count(); ++i)
            missingTags << d->lbTags->item(i)->text();
        d->btnContinue->click();
    });
    QString stamp;
    driver.Expect<TImportStampDialog>(QStringLiteral("stamp"), [&stamp](TImportStampDialog* d) {
        stamp = d->Stamp();
        d->btnNext->click();
    });
    QStringList confirmed;
    driver.Expect<TConfirmationDialog>(QStringLiteral("confirmation"), [&confirmed](TConfirmationDialog* d) {
        for (int row = 0; row < 4; ++row)
            confirmed << d->Value(row);
        d->btnImport->click();
    });
    QString report;
    driver.Expect<TReportWin>(QStringLiteral("report"), [&report](TReportWin* d) {
        report = d->PlainText();
        d->btnOK->click();
    });
    QTest::mouseClick(Window->btnImport, Qt::LeftButton);
    ASSERT_TRUE(driver.Done()) << driver.Failure().toStdString() << "\n"
                               << driver.Log().join(", ").toStdString();

    EXPECT_TRUE(tree.contains(QStringLiteral("[Root]")));
    EXPECT_TRUE(tree.contains(QStringLiteral("Specified Safe Box")));
    EXPECT_TRUE(listed.filter(QRegularExpression(QStringLiteral("^Personal"))).size() == 1)
        << listed.join(u'|').toStdString();
    EXPECT_EQ(chosen, QStringLiteral("Imported"));
    EXPECT_EQ(missingTags, QStringList{QStringLiteral("cards")})
        << "Private with its diary tag was not loaded";
    EXPECT_TRUE(stamp.startsWith(QStringLiteral("Importer 5.12: Imported "))) << stamp.toStdString();
    EXPECT_EQ(confirmed, (QStringList{QStringLiteral("4"), QStringLiteral("Import to the specified Safe Box"),
                                      QStringLiteral("/ Imported"), stamp}));
    for (const QString& line :
         {QStringLiteral("Imported to Import to the specified Safe Box\n"),
          QStringLiteral("Imported signature: ") + stamp + u'\n', QStringLiteral("OK:\t\t4\n"),
          QStringLiteral("Errs:\t\t0\n"), QStringLiteral("Failed:\t\t0\n"), QStringLiteral("Not sent:\t0\n"),
          QStringLiteral("Details:\n")})
        EXPECT_TRUE(report.contains(line)) << line.toStdString() << "\n---\n" << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("****")));

    const QJsonArray records = RecordsIn(QStringLiteral("Imported"));
    EXPECT_EQ(records.size(), 4);
    for (const QJsonValue& record : records)
        EXPECT_EQ(StampOf(record.toObject()), stamp);
    EXPECT_EQ(Window->Loader()->CountOfMarked(), 0) << "sent records are unmarked";
    EXPECT_FALSE(Window->btnImport->isEnabled());
    EXPECT_EQ(Window->cbxRevertBackPattern->currentText(), stamp);
}

TEST_F(ImportRun, AbortAnsweredNoThenYes) {
    LoadDemoKdbx({});
    TModalDriver driver;
    AnswerCertificateAndAccessCode(driver);
    driver.Always<TTagProblemDlg>([](TTagProblemDlg* d) { d->btnContinue->click(); });
    ExpectMethod(driver, imSpecifyBox);
    ExpectLogin(driver, QStringLiteral("demo"));
    ExpectExistingBox(driver, QStringLiteral("Personal"));
    driver.Expect<TImportStampDialog>(QStringLiteral("stamp"),
                                      [](TImportStampDialog* d) { d->btnNext->click(); });
    driver.Expect<TConfirmationDialog>(QStringLiteral("confirmation"), [this](TConfirmationDialog* d) {
        // Slow answers keep the run going while Abort is pressed.
        Sim.DelayAnswers(250);
        d->btnImport->click();
    });
    driver.Expect<TExportingStatus>(QStringLiteral("progress: Abort"),
                                    [](TExportingStatus* d) { d->btnAbort->click(); });
    driver.ExpectMessage(QStringLiteral("Dow you want to abort the import?"), QMessageBox::No);
    driver.Expect<TExportingStatus>(QStringLiteral("progress: Abort again"),
                                    [](TExportingStatus* d) { d->btnAbort->click(); });
    driver.ExpectMessage(QStringLiteral("Dow you want to abort the import?"), QMessageBox::Yes);
    QString report;
    driver.Expect<TReportWin>(QStringLiteral("report"), [&report](TReportWin* d) {
        report = d->PlainText();
        d->btnOK->click();
    });
    QTest::mouseClick(Window->btnImport, Qt::LeftButton);
    ASSERT_TRUE(driver.Done()) << driver.Failure().toStdString() << "\n"
                               << driver.Log().join(", ").toStdString();
    Sim.DelayAnswers(0);

    const int sent = int(RecordsIn(QStringLiteral("Personal")).size()) - 1; // the demo's own record
    EXPECT_GE(sent, 2) << "the No let the run go on";
    EXPECT_LT(sent, 5) << "the Yes stopped it";
    EXPECT_TRUE(report.contains(QStringLiteral("OK:\t\t%1\n").arg(sent))) << report.toStdString();
    EXPECT_TRUE(report.trimmed().endsWith(QStringLiteral("**** Aborted by user ****")))
        << report.toStdString();
    EXPECT_EQ(Window->Loader()->CountOfMarked(), 5 - sent) << "what was not sent stays marked";
    EXPECT_TRUE(Window->btnImport->isEnabled());
}

TEST_F(ImportRun, BackFromTheStampReturnsToTheMethod) {
    LoadDemoKdbx({});
    TModalDriver driver;
    AnswerCertificateAndAccessCode(driver);
    driver.Always<TTagProblemDlg>([](TTagProblemDlg* d) { d->btnContinue->click(); });
    ExpectMethod(driver, imGenerateBoxes);
    ExpectLogin(driver, QStringLiteral("demo"));
    driver.Expect<TImportStampDialog>(QStringLiteral("stamp: Back"), [](TImportStampDialog* d) {
        d->edtStamp->setText(QStringLiteral("my stamp"));
        d->btnBack->click();
    });
    int shownMethod = -1;
    driver.Expect<TImportedMethodTree>(QStringLiteral("method again"),
                                       [&shownMethod](TImportedMethodTree* d) {
                                           shownMethod = d->Method();
                                           d->btnNext->click();
                                       });
    QString proposed;
    driver.Expect<TImportStampDialog>(QStringLiteral("stamp again"), [&proposed](TImportStampDialog* d) {
        proposed = d->Stamp();
        d->edtStamp->clear();
        d->btnNext->click();
    });
    QString stampRow;
    driver.Expect<TConfirmationDialog>(QStringLiteral("confirmation: Back"),
                                       [&stampRow](TConfirmationDialog* d) {
                                           stampRow = d->Value(3);
                                           d->btnBack->click();
                                       });
    driver.Expect<TImportedMethodTree>(QStringLiteral("method: Cancel"),
                                       [](TImportedMethodTree* d) { d->btnCancel->click(); });
    QTest::mouseClick(Window->btnImport, Qt::LeftButton);
    ASSERT_TRUE(driver.Done()) << driver.Failure().toStdString() << "\n"
                               << driver.Log().join(", ").toStdString();

    EXPECT_EQ(shownMethod, int(imGenerateBoxes));
    EXPECT_EQ(proposed, QStringLiteral("my stamp")) << "the typed stamp is offered again";
    EXPECT_EQ(stampRow, QStringLiteral(" (not used)"));
    EXPECT_EQ(Window->Loader()->CountOfMarked(), 5) << "nothing was sent";
    EXPECT_TRUE(RecordsIn(QStringLiteral("Internet")).isEmpty());
}
