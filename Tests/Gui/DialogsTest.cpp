// The small windows on their own: password boxes that forget, the second-factor
// paste, the access-code buttons, the loading counter, the progress window's
// rate, the report saved to a file, the single copy, the certificate question
// and the Settings lists.

#include "GuiTestSupport.h"
#include "Import.Dlg.AccessCode.h"
#include "Import.Dlg.CertificateTrust.h"
#include "Import.Dlg.ExportingStatus.h"
#include "Import.Dlg.KPLoading.h"
#include "Import.Dlg.KeePswd.h"
#include "Import.Dlg.Login.h"
#include "Import.Dlg.ReportWin.h"
#include "Import.Dlg.SecondFactor.h"
#include "Import.Dlg.Settings.h"
#include "Import.VLX.SingleCopy.h"
#include "VLX.Clients.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Import;

TEST(KeePswdDialog, ClearEmptiesThePasswordAndTheKeyFile) {
    guitest::App();
    TKeePswdDialog dialog;
    dialog.edtKeePassPswd->setText(QStringLiteral("secret"));
    dialog.edtKeyFile->setText(QStringLiteral(" /tmp/db.key "));
    EXPECT_EQ(dialog.MasterPassword(), QStringLiteral("secret"));
    EXPECT_EQ(dialog.KeyFilename(), QStringLiteral("/tmp/db.key"));
    dialog.Clear();
    EXPECT_TRUE(dialog.MasterPassword().isEmpty());
    EXPECT_TRUE(dialog.KeyFilename().isEmpty());
    EXPECT_EQ(dialog.edtKeePassPswd->echoMode(), QLineEdit::Password);
}

TEST(LoginDialog, TrimsConnectNeedsAddressUserAndPasswordAndClearKeepsTheUser) {
    guitest::App();
    TLoginDialog dialog;
    dialog.SetURL(QStringLiteral("\t https://vault:8843/ \n"));
    EXPECT_EQ(dialog.URL(), QStringLiteral("https://vault:8843/"));
    dialog.SetUsername(QStringLiteral("demo"));
    EXPECT_FALSE(dialog.btnConnect->isEnabled());
    dialog.edtVlxPswd->setText(QStringLiteral(" pw "));
    EXPECT_TRUE(dialog.btnConnect->isEnabled()) << "the domain may stay empty";
    EXPECT_EQ(dialog.Password(), QStringLiteral("pw"));
    dialog.Clear(true);
    EXPECT_TRUE(dialog.URL().isEmpty());
    EXPECT_TRUE(dialog.Password().isEmpty());
    EXPECT_EQ(dialog.Username(), QStringLiteral("demo"));
    EXPECT_FALSE(dialog.btnConnect->isEnabled());
    dialog.SetInThread(true);
    EXPECT_TRUE(dialog.edtVlxUrl->isReadOnly());
    EXPECT_FALSE(dialog.labInThread->isHidden());
}

TEST(AccessCodeDialog, SecondButtonAndNext) {
    guitest::App();
    TAccessCodeDialog dialog;
    EXPECT_EQ(dialog.btnBack->text(), QStringLiteral("Back"));
    dialog.SetCancelButton(true);
    EXPECT_EQ(dialog.btnBack->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(dialog.btnNext->isEnabled());
    dialog.edtVlxAccessCode->setText(QStringLiteral("code "));
    EXPECT_TRUE(dialog.btnNext->isEnabled());
    EXPECT_EQ(dialog.AccessCode(), QStringLiteral("code"));
    dialog.Clear(true);
    EXPECT_TRUE(dialog.AccessCode().isEmpty());
    EXPECT_FALSE(dialog.btnNext->isEnabled());
}

TEST(SecondFactorDialog, PasteTakesOneToSixDigitsOnly) {
    guitest::App();
    struct TCase {
        const char* Text;
        bool Taken;
        const char* Boxes;
    };
    const TCase cases[] = {
        {"12345", true, "12345."},   {"9", true, "9....."}, {"1234567", false, "......"},
        {"12a456", false, "......"}, {"", false, "......"}, {" 12345", false, "......"},
    };
    for (const TCase& c : cases) {
        TSecondFactorDialog dialog;
        dialog.show();
        EXPECT_EQ(dialog.PasteCode(QString::fromLatin1(c.Text)), c.Taken) << c.Text;
        QString boxes;
        for (QLineEdit* edit : dialog.edtDigits)
            boxes += edit->text().isEmpty() ? QStringLiteral(".") : edit->text();
        EXPECT_EQ(boxes, QString::fromLatin1(c.Boxes)) << c.Text;
    }
}

TEST(SecondFactorDialog, SixthDigitChecksAndTheAnswerClosesOrClears) {
    guitest::App();
    struct TCase {
        bool Accepted;
        bool Error;
        int Result; // -1: still open
    };
    for (const TCase c : {TCase{true, false, QDialog::Accepted},
                          TCase{false, true, TSecondFactorDialog::AbortResult}, TCase{false, false, -1}}) {
        TSecondFactorDialog dialog;
        QString checked;
        int result = -1;
        QObject::connect(&dialog, &QDialog::finished, [&result](int r) { result = r; });
        VLX::TVlxClient client;
        dialog.SetVlx(&client);
        dialog.OnCheckSecondFactor = [&](VLX::TVlxClient*, const QString& code, const QString&, bool& error) {
            checked = code;
            error = c.Error;
            return c.Accepted;
        };
        dialog.show();
        EXPECT_TRUE(dialog.PasteCode(QStringLiteral("123456")));
        EXPECT_EQ(checked, QStringLiteral("123456"));
        EXPECT_EQ(result, c.Result);
        if (c.Result == QDialog::Accepted) {
            EXPECT_EQ(dialog.SecondFactor(), QStringLiteral("123456"));
        } else if (c.Result != -1) {
            EXPECT_TRUE(dialog.SecondFactor().isEmpty()) << "closing otherwise than with OK forgets the code";
        }
        EXPECT_TRUE(dialog.edtDigits[0]->text().isEmpty()) << "the boxes are emptied after every check";
    }
}

TEST(SecondFactorDialog, EscapeCancelsAndBackspaceStepsBack) {
    guitest::App();
    TSecondFactorDialog dialog;
    dialog.show();
    QTest::keyClick(dialog.edtDigits[0], Qt::Key_1);
    QTest::keyClick(dialog.edtDigits[1], Qt::Key_2);
    EXPECT_EQ(dialog.edtDigits[1]->text(), QStringLiteral("2"));
    EXPECT_EQ(dialog.ProgressBar->value(), 2);
    QTest::keyClick(dialog.edtDigits[2], Qt::Key_Backspace);
    EXPECT_TRUE(dialog.edtDigits[1]->text().isEmpty());
    EXPECT_EQ(dialog.ProgressBar->value(), 1);
    int result = -1;
    QObject::connect(&dialog, &QDialog::finished, [&result](int r) { result = r; });
    QTest::keyClick(dialog.edtDigits[3], Qt::Key_Escape);
    EXPECT_EQ(result, QDialog::Rejected);
}

namespace {

VLX::TVlxCertificateInfo RefusedCertificate(bool changed) {
    VLX::TVlxCertificateInfo certificate;
    certificate.Address = QStringLiteral("vault.example.com:8843");
    certificate.Subject = QStringLiteral("CN=vault.example.com");
    certificate.Issuer = QStringLiteral("CN=vault.example.com");
    certificate.Sha256 = QByteArray(32, '\x11');
    if (changed) {
        certificate.Rejection = QStringLiteral("The server certificate has changed since it was trusted");
        certificate.TrustedBefore = {QByteArray(32, '\x22'), QByteArray(32, '\x33')};
    } else {
        certificate.Rejection =
            QStringLiteral("The server certificate is not trusted (self-signed certificate)");
    }
    return certificate;
}

} // namespace

TEST(CertificateTrustDialog, SaysWhyAndShowsAChangeWithTheOldAndNewFingerprints) {
    guitest::App();
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed" : "first contact");
        const VLX::TVlxCertificateInfo certificate = RefusedCertificate(changed);
        TCertificateTrustDialog dialog(certificate);
        EXPECT_TRUE(dialog.lblIntro->text().contains(certificate.Rejection))
            << dialog.lblIntro->text().toStdString();
        EXPECT_EQ(dialog.lblFingerprint->text(), VLX::TVlxCertificateInfo::Fingerprint(certificate.Sha256));
        if (changed) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Server certificate changed"));
            ASSERT_NE(dialog.lblTrustedBefore, nullptr);
            for (const QByteArray& before : certificate.TrustedBefore)
                EXPECT_TRUE(
                    dialog.lblTrustedBefore->text().contains(VLX::TVlxCertificateInfo::Fingerprint(before)));
        } else {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Untrusted server certificate"));
            EXPECT_EQ(dialog.lblTrustedBefore, nullptr) << "a first contact is no change";
        }
    }
}

TEST(CertificateTrustDialog, EnterAndEscapeCancelWhereverTheFocusIs) {
    guitest::App();
    const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape};
    for (const Qt::Key key : keys) {
        for (int focus = 0; focus < 3; ++focus) {
            SCOPED_TRACE(testing::Message() << "key " << key << ", focus on button " << focus);
            TCertificateTrustDialog dialog(RefusedCertificate(focus == 1));
            QPushButton* const buttons[] = {dialog.btnTrustOnce, dialog.btnTrustAlways, dialog.btnCancel};
            int result = -1;
            QObject::connect(&dialog, &QDialog::finished, [&result](int r) { result = r; });
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
            buttons[focus]->setFocus();
            QTest::keyClick(buttons[focus], key);
            EXPECT_EQ(result, QDialog::Rejected);
            EXPECT_EQ(dialog.Trust(), TCertificateTrustDialog::ctNone);
        }
    }
    // The trust buttons still work when pressed on purpose.
    TCertificateTrustDialog dialog(RefusedCertificate(false));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.btnTrustAlways->setFocus();
    QTest::keyClick(dialog.btnTrustAlways, Qt::Key_Space);
    EXPECT_EQ(dialog.Trust(), TCertificateTrustDialog::ctAlways);
}

TEST(SettingsDialog, ListsTrustedCertificatesAndRemovesTheChosenOne) {
    guitest::App();
    const QByteArray a(32, '\x0a');
    const QByteArray b(32, '\x0b');
    const QByteArray c(32, '\x0c');
    VLX::TVlxCertificatePins pins;
    pins[QStringLiteral("one.example:8843")] = {a, b};
    pins[QStringLiteral("two.example:443")] = {c};
    TSettings dialog;
    dialog.SetTrustedCertificates(pins);
    ASSERT_EQ(dialog.tvCertificates->topLevelItemCount(), 3);
    EXPECT_FALSE(dialog.btnRemoveCertificate->isEnabled()) << "nothing chosen yet";

    const auto removeRow = [&dialog](const QString& address, const QByteArray& digest) {
        const QString fingerprint = VLX::TVlxCertificateInfo::Fingerprint(digest);
        for (int i = 0; i < dialog.tvCertificates->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = dialog.tvCertificates->topLevelItem(i);
            if (item->text(0) == address && item->text(1) == fingerprint) {
                dialog.tvCertificates->setCurrentItem(item);
                dialog.btnRemoveCertificate->click();
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(removeRow(QStringLiteral("one.example:8843"), b));
    VLX::TVlxCertificatePins expected;
    expected[QStringLiteral("one.example:8843")] = {a};
    expected[QStringLiteral("two.example:443")] = {c};
    EXPECT_EQ(dialog.TrustedCertificates(), expected);
    EXPECT_EQ(dialog.tvCertificates->topLevelItemCount(), 2);
    // The last pin of an address takes the address with it.
    ASSERT_TRUE(removeRow(QStringLiteral("two.example:443"), c));
    expected.remove(QStringLiteral("two.example:443"));
    EXPECT_EQ(dialog.TrustedCertificates(), expected);
}

TEST(SettingsDialog, PathsCanBeTypedAndResetToTheDefault) {
    guitest::App();
    TSettings dialog;
    dialog.SetDefaultPaths(QStringLiteral("/opt/vlx/libkdbx.so"), QString());
    dialog.SetKeePass2ExePath(QStringLiteral("  /home/a/libkdbx.so "));
    EXPECT_EQ(dialog.GetKeePass2ExePath(), QStringLiteral("/home/a/libkdbx.so"));
    EXPECT_FALSE(dialog.edtKeePassLibPath->isReadOnly());
    dialog.show();
    dialog.edtKeePassLibPath->setFocus();
    QTest::keyClicks(dialog.edtKeePassLibPath, QStringLiteral("/typed/libkeepass1.so"));
    EXPECT_EQ(dialog.GetKeePassLibPath(), QStringLiteral("/typed/libkeepass1.so"));

    dialog.btnResetKeePass2Exe->click();
    dialog.btnResetKeePassLib->click();
    EXPECT_TRUE(dialog.GetKeePass2ExePath().isEmpty());
    EXPECT_TRUE(dialog.GetKeePassLibPath().isEmpty());
    // The empty field shows what is used instead.
    EXPECT_EQ(dialog.edtKeePass2ExePath->placeholderText(), QStringLiteral("/opt/vlx/libkdbx.so"));
    EXPECT_EQ(dialog.edtKeePassLibPath->placeholderText(), QStringLiteral("(not found)"));
}

TEST(XmlLoadingStatus, CountsRecords) {
    guitest::App();
    TXmlLoadingStatus status;
    status.Start();
    for (int i = 0; i < 3; ++i)
        status.Inc();
    EXPECT_EQ(status.Count(), 3);
    EXPECT_EQ(status.Loaded->text(), QStringLiteral("3"));
    status.Stop(true);
    EXPECT_FALSE(status.isVisible());
}

TEST(ExportingStatus, RateAndTimeLeftOnceAFewRecordsTell) {
    const struct {
        int Done, Count;
        double Seconds;
        const char* Expected;
    } cases[] = {
        {2, 100, 10.0, ""}, // too few records for a rate
        {50, 100, 0.5, ""}, // too little time
        {10, 100, 4.0, "2.5 records/s, about 0:36 left"},
        {10, 1000, 5.0, "2.0 records/s, about 8:15 left"},
        {600, 1200, 10.0, "60 records/s, about 0:10 left"},
        {100, 100, 10.0, "10 records/s, about 0:00 left"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TExportingStatus::RateText(c.Done, c.Count, c.Seconds), QString::fromUtf8(c.Expected))
            << c.Done << " of " << c.Count << " in " << c.Seconds << " s";
}

TEST(ReportWin, SavedToAFileAsPlainText) {
    guitest::App();
    TReportWin report;
    report.AddHeading(QStringLiteral("OK:\t\t"));
    report.AddHeading(QStringLiteral("3"), rsBold);
    report.AddDetail(QStringLiteral("\r\nZ\u00fcrich:\t\tRecord already exists\r\n"), rsItalic);
    report.Render();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.txt"));
    ASSERT_TRUE(report.SaveTo(file));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()),
              QStringLiteral("OK:\t\t3\nZ\u00fcrich:\t\tRecord already exists\n"));
    EXPECT_FALSE(report.SaveTo(dir.filePath(QStringLiteral("no such folder/report.txt"))));
}

TEST(SingleCopy, ASecondStartRaisesTheFirstAndEnds) {
    guitest::App();
    const QString name = QStringLiteral("vlx-test-") + QUuid::createUuid().toString(QUuid::Id128);
    EXPECT_FALSE(TSingleCopy(name).RaiseRunningCopy()) << "nobody runs yet";
    TSingleCopy first(name);
    ASSERT_TRUE(first.Listen(nullptr));
    QSignalSpy raised(&first, &TSingleCopy::RaiseRequested);
    EXPECT_TRUE(TSingleCopy(name).RaiseRunningCopy());
    EXPECT_TRUE(raised.wait(3000));
}
