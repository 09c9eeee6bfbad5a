// The logged-user dialog, and the main window greeting a user that single
// sign-on signed in to vaultik-sim.

#include "GuiTestSupport.h"
#include "Import.Dlg.CertificateTrust.h"
#include "Import.Dlg.LoggedUser.h"
#include "Import.Session.h"
#include "Import.VLX.MainAll.h"
#include "Import.VLX.Questions.h"
#include "Sentiq.Classes.h"
#include "SentiqTestSupport.h"
#include "VLX.Clients.h"
#include "VaultikSim.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Import;
using guitest::TModalDriver;

// Checks the label with and without a name, that a name is shown as plain text, and that exec ends
// by itself with Rejected about two seconds later.
TEST(LoggedUserDialog, NamesTheUserAndClosesItselfAfterTwoSeconds) {
    guitest::App();
    TLoggedUserDialog dialog;
    EXPECT_EQ(dialog.stInfo->text(), QStringLiteral("User authenticated by Sentiq SSO"));
    EXPECT_EQ(dialog.btnClose->text(), QStringLiteral("Close"));
    dialog.SetUsername(QStringLiteral("carol"));
    EXPECT_EQ(dialog.stInfo->text(), QStringLiteral("User carol authenticated by Sentiq SSO"));
    // A name is text, never markup.
    dialog.SetUsername(QStringLiteral("<b>eve</b>"));
    // In PlainText format the tags of "<b>eve</b>" are shown literally instead of making the text
    // bold.
    EXPECT_EQ(dialog.stInfo->textFormat(), Qt::PlainText);
    // An empty name falls back to the wording without a name.
    dialog.SetUsername(QString());
    EXPECT_EQ(dialog.stInfo->text(), QStringLiteral("User authenticated by Sentiq SSO"));

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    // The 1900 ms lower bound leaves room for timer granularity just under two seconds. The 10000
    // ms upper bound only catches a dialog that never closes by itself.
    EXPECT_GE(clock.elapsed(), 1900);
    EXPECT_LT(clock.elapsed(), 10000);
    // The timer is stopped after closing, so it cannot carry into the next showing.
    EXPECT_FALSE(dialog.Timer->isActive());

    // Closed earlier by the button; the next showing counts two seconds afresh.
    QTimer::singleShot(100, &dialog, [&dialog] { dialog.btnClose->click(); });
    clock.restart();
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    // Under 1500 ms shows the button closed the dialog, with no leftover timer from the first
    // showing.
    EXPECT_LT(clock.elapsed(), 1500);
}

TEST(LoggedUserDialog, TheWindowGreetsTheUserSingleSignOnSignedIn) {
    guitest::App();
    const sentiqtest::TTestCA ca("Window Client CA");
    QJsonObject config =
        QJsonDocument::fromJson(
            R"({"users": [{"name": "carol", "certificateSubject": "CN=carol", "roles": ["VLX_USER"]}]})")
            .object();
    // The CA's PEM goes into the simulator config, so the server accepts certificates this CA
    // issues.
    config[QStringLiteral("clientCA")] = QString::fromLatin1(ca.CertPem());
    vlxtest::VaultikSim sim(QJsonDocument(config).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    sentiqtest::TStandIn standIn;
    const sentiqtest::TIssued carol = ca.Issue("carol", "otherName:2.5.4.3;UTF8:carol");
    standIn.Configure("authenticated", &carol);

    // The window finds the library through the location file of its config folder.
    QTemporaryDir dir;
    const QString configRoot = dir.filePath(QStringLiteral("cfg"));
    QDir(configRoot).mkpath(QStringLiteral("oxa"));
    QFile location(configRoot + QStringLiteral("/oxa/sentiq-sso-client.conf"));
    ASSERT_TRUE(location.open(QIODevice::WriteOnly));
    location.write("[Sentiq SSO Client]\napi=" + sentiqtest::TStandIn::LibraryPath().toLocal8Bit() + '\n');
    location.close();
    TMainImportWin5 window(TMainWindowOptions{dir.path() + u'/', QStringLiteral("VlxImporter"), configRoot});
    ASSERT_NE(window.SentiqClient(), nullptr);
    // The window must have found and loaded the library before the sign-in can use single sign-on.
    ASSERT_TRUE(window.SentiqClient()->Initialized());
    window.edtVlxUrl->setText(sim.BaseUrl());

    TWindowQuestions questions(window);
    TImportSession session(questions);
    session.SetSentiq(window.SentiqClient());
    TModalDriver driver;
    driver.Always<TCertificateTrustDialog>([](TCertificateTrustDialog* d) { d->btnTrustOnce->click(); });
    QString greeting;
    // The handler only reads the label. The dialog is left to its own timer, and the final check
    // confirms it is hidden.
    driver.Expect<TLoggedUserDialog>(QStringLiteral("greeting"), [&greeting](TLoggedUserDialog* d) {
        greeting = d->stInfo->text();
        // Left to close by itself.
    });
    ASSERT_TRUE(session.SignIn(*window.Client()));
    // WaitFor keeps the event loop running, so the greeting can show and the driver can answer it
    // after SignIn returns.
    EXPECT_TRUE(guitest::WaitFor([&] { return driver.Done(); }));
    EXPECT_TRUE(driver.Failure().isEmpty()) << driver.Failure().toStdString();
    EXPECT_EQ(greeting, QStringLiteral("User carol authenticated by Sentiq SSO"));
    // Confirms the connection was made with the client certificate, not by a login.
    EXPECT_TRUE(window.Client()->ConnectedByCertificate());
    EXPECT_FALSE(window.LoggedUserDialog->isVisible());
}
