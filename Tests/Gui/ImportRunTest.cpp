// Whole import runs through the windows against vaultik-sim with its demo
// configuration (user demo/demo, access code demo).

#include "ImportRunFixture.h"
#include "Import.Dlg.ImportStampList.h"
#include "Import.Dlg.Settings.h"
#include "VLX.Clients.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTreeWidgetItem>

// Private is left unmarked when loading. The access code is expected here as an ordered step right
// after the new box, not as a standing answer, so the test also checks where it appears.
TEST_F(ImportRun, KdbxIntoANewBoxThroughEveryDialog) {
    LoadDemoKdbx({QStringLiteral("Private")});
    // With Private unmarked, the loader holds 4 records.
    ASSERT_EQ(Window->Loader()->Count(), 4) << "two of three folders";

    TModalDriver driver;
    driver.Always<TCertificateTrustDialog>([](TCertificateTrustDialog* d) { d->btnTrustOnce->click(); });
    QStringList tree;
    ExpectMethod(driver, imSpecifyBox, &tree);
    // The wrong password must produce the login-failed message, and OK on it must lead to a second
    // login dialog. The driver matches that dialog as a new step because the message box was the
    // window answered last.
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
        // Spaces around the name test trimming: the check below expects the chosen target to read
        // just "Imported".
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
        // The five rows are record count, method, target, stamp and server, in the order the
        // expected list below gives them.
        for (int row = 0; row < 5; ++row)
            confirmed << d->Value(row);
        d->btnImport->click();
    });
    QString report;
    // A fatal failure inside the helper (the driver not done) stops the test here.
    ASSERT_NO_FATAL_FAILURE(ImportAndReadReport(driver, report));

    EXPECT_TRUE(tree.contains(QStringLiteral("[Root]")));
    EXPECT_TRUE(tree.contains(QStringLiteral("Specified Safe Box")));
    // Exactly one listed box line may start with "Personal".
    EXPECT_TRUE(listed.filter(QRegularExpression(QStringLiteral("^Personal"))).size() == 1)
        << listed.join(u'|').toStdString();
    EXPECT_EQ(chosen, QStringLiteral("Imported"));
    EXPECT_EQ(missingTags, QStringList{QStringLiteral("cards")})
        << "Private with its diary tag was not loaded";
    EXPECT_TRUE(stamp.startsWith(QStringLiteral("Importer 5.12: Imported "))) << stamp.toStdString();
    EXPECT_EQ(confirmed, (QStringList{QStringLiteral("4"), QStringLiteral("Import to the specified Safe Box"),
                                      QStringLiteral("/ Imported"), stamp, Sim.BaseUrl()}));
    for (const QString& line :
         {QStringLiteral("Method:\t\tImport to the specified Safe Box\n"),
          QStringLiteral("Server:\t\t") + Sim.BaseUrl() + u'\n', QStringLiteral("Target:\t\t/ Imported\n"),
          QStringLiteral("Imported signature: ") + stamp + u'\n', QStringLiteral("OK:\t\t4\n"),
          QStringLiteral("Errs:\t\t0\n"), QStringLiteral("Failed:\t0\n"), QStringLiteral("Not sent:\t0\n"),
          QStringLiteral("Details:\n")})
        EXPECT_TRUE(report.contains(line)) << line.toStdString() << "\n---\n" << report.toStdString();
    // "****" marks the end of an aborted report (see AbortAnsweredNoThenYes), so a complete run
    // must not have it.
    EXPECT_FALSE(report.contains(QStringLiteral("****")));

    const QJsonArray records = RecordsIn(QStringLiteral("Imported"));
    EXPECT_EQ(records.size(), 4);
    for (const QJsonValue& record : records)
        EXPECT_EQ(StampOf(record.toObject()), stamp);
    // After the send, no record is still marked, Import is disabled, and the pattern box on the
    // remove page already shows this run's stamp.
    EXPECT_EQ(Window->Loader()->CountOfMarked(), 0) << "sent records are unmarked";
    EXPECT_FALSE(Window->btnImport->isEnabled());
    EXPECT_EQ(Window->cbxRevertBackPattern->currentText(), stamp);
}

TEST_F(ImportRun, AbortAnsweredNoThenYes) {
    // With no folder left unmarked, all 5 records are loaded and marked.
    LoadDemoKdbx({});
    TModalDriver driver;
    ExpectRunIntoExistingBox(driver, QStringLiteral("Personal"));
    ConfirmSlowly(driver);
    // The progress window answered after the No is a new step because the message box came between
    // them. Each press of Abort must ask the same question.
    driver.Expect<TExportingStatus>(QStringLiteral("progress: Abort"),
                                    [](TExportingStatus* d) { d->btnAbort->click(); });
    driver.ExpectMessage(QStringLiteral("Do you want to abort the import?"), QMessageBox::No);
    driver.Expect<TExportingStatus>(QStringLiteral("progress: Abort again"),
                                    [](TExportingStatus* d) { d->btnAbort->click(); });
    driver.ExpectMessage(QStringLiteral("Do you want to abort the import?"), QMessageBox::Yes);
    QString report;
    ASSERT_NO_FATAL_FAILURE(ImportAndReadReport(driver, report));
    // The delay is reset so that the store reads below are not slowed.
    Sim.DelayAnswers(0);

    // Personal already holds one record, so 1 is subtracted. For example, 4 records found means 3
    // sent, the report must read "OK:\t\t3", and 5 - 3 = 2 records stay marked.
    const int sent = int(RecordsIn(QStringLiteral("Personal")).size()) - 1; // the demo's own record
    EXPECT_GE(sent, 2) << "the No let the run go on";
    EXPECT_LT(sent, 5) << "the Yes stopped it";
    EXPECT_TRUE(report.contains(QStringLiteral("OK:\t\t%1\n").arg(sent))) << report.toStdString();
    EXPECT_TRUE(report.trimmed().endsWith(QStringLiteral("**** Aborted by user ****")))
        << report.toStdString();
    EXPECT_EQ(Window->Loader()->CountOfMarked(), 5 - sent) << "what was not sent stays marked";
    // Import is enabled again because unsent records are still marked.
    EXPECT_TRUE(Window->btnImport->isEnabled());
}

TEST_F(ImportRun, BackFromTheStampReturnsToTheMethod) {
    LoadDemoKdbx({});
    TModalDriver driver;
    AnswerCertificateAndAccessCode(driver);
    driver.Always<TTagProblemDlg>([](TTagProblemDlg* d) { d->btnContinue->click(); });
    ExpectMethod(driver, imGenerateBoxes);
    ExpectLogin(driver, QStringLiteral("demo"));
    // The typed stamp is left behind by Back, and the next stamp dialog must offer it again.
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
        // Clearing the stamp before Next makes the confirmation show " (not used)" in row 3.
        d->edtStamp->clear();
        d->btnNext->click();
    });
    QString stampRow;
    driver.Expect<TConfirmationDialog>(QStringLiteral("confirmation: Back"),
                                       [&stampRow](TConfirmationDialog* d) {
                                           stampRow = d->Value(3);
                                           d->btnBack->click();
                                       });
    // Back from the confirmation leads to the method dialog, and Cancel there ends the run without
    // sending.
    driver.Expect<TImportedMethodTree>(QStringLiteral("method: Cancel"),
                                       [](TImportedMethodTree* d) { d->btnCancel->click(); });
    // No report step is queued, since a cancelled run is not expected to show one.
    QTest::mouseClick(Window->btnImport, Qt::LeftButton);
    ASSERT_TRUE(driver.Done()) << driver.Failure().toStdString() << "\n"
                               << driver.Log().join(", ").toStdString();

    EXPECT_EQ(shownMethod, int(imGenerateBoxes));
    EXPECT_EQ(proposed, QStringLiteral("my stamp")) << "the typed stamp is offered again";
    EXPECT_EQ(stampRow, QStringLiteral(" (not used)"));
    EXPECT_EQ(Window->Loader()->CountOfMarked(), 5) << "nothing was sent";
    // The server has no records in the box named Internet.
    EXPECT_TRUE(RecordsIn(QStringLiteral("Internet")).isEmpty());
}

TEST_F(ImportRun, AChangedCertificateIsShownAsAChangeAndARemovedPinIsAskedForAgain) {
    using VLX::TVlxCertificateInfo;
    struct TShown {
        QString Title, Reason, Before, Now;
        bool Changed = false;
    };
    // Answers the certificate question with a button, or with Enter while the
    // focus is on "Trust once".
    const auto answer = [](TModalDriver& driver, TShown& shown,
                           QPushButton* TCertificateTrustDialog::*button) {
        driver.Expect<TCertificateTrustDialog>(
            QStringLiteral("certificate"), [&shown, button](TCertificateTrustDialog* d) {
                shown = {d->windowTitle(), d->lblIntro->text(),
                         d->lblTrustedBefore ? d->lblTrustedBefore->text() : QString(),
                         d->lblFingerprint->text(), d->lblTrustedBefore != nullptr};
                if (button) {
                    (d->*button)->click();
                } else {
                    d->btnTrustOnce->setFocus();
                    QTest::keyClick(d->btnTrustOnce, Qt::Key_Return);
                }
            });
    };
    // The lambda returns an empty string when every step was met, otherwise the failure and the
    // log, so ASSERT_EQ against QString() prints them when it fails.
    const auto test = [this](TModalDriver& driver) {
        QTest::mouseClick(Window->btnTest, Qt::LeftButton);
        return driver.Done() ? QString() : driver.Failure() + u' ' + driver.Log().join(u',');
    };

    // First contact, trusted for good.
    const QByteArray first = Sim.CertificateSha256();
    TShown shown;
    {
        // Each phase has its own driver in its own block, so its timer stops before the next
        // phase's driver starts.
        TModalDriver driver;
        answer(driver, shown, &TCertificateTrustDialog::btnTrustAlways);
        driver.ExpectMessage(QStringLiteral("Success."), QMessageBox::Ok);
        ASSERT_EQ(test(driver), QString());
    }
    EXPECT_FALSE(shown.Changed);
    // After Trust always there is one pin entry, whose set holds just the first fingerprint.
    ASSERT_EQ(Window->SignInState().TrustedCertificates.size(), 1);
    EXPECT_EQ(Window->SignInState().TrustedCertificates.begin().value(), QSet<QByteArray>{first});

    // The server now shows another certificate: a change with both fingerprints;
    // Enter refuses it.
    ASSERT_TRUE(Sim.RestartWithNewCertificate()) << Sim.ErrorText().toStdString();
    ASSERT_NE(Sim.CertificateSha256(), first);
    {
        TModalDriver driver;
        // Enter on Trust once is answered here with a message that the certificate has changed.
        answer(driver, shown, nullptr);
        driver.ExpectMessage(QStringLiteral("has changed since it was trusted"), QMessageBox::Ok);
        ASSERT_EQ(test(driver), QString());
    }
    EXPECT_TRUE(shown.Changed);
    EXPECT_EQ(shown.Title, QStringLiteral("Server certificate changed"));
    EXPECT_TRUE(shown.Reason.contains(QStringLiteral("has changed since it was trusted")))
        << shown.Reason.toStdString();
    EXPECT_EQ(shown.Before, TVlxCertificateInfo::Fingerprint(first));
    EXPECT_EQ(shown.Now, TVlxCertificateInfo::Fingerprint(Sim.CertificateSha256()));
    EXPECT_EQ(Window->SignInState().TrustedCertificates.begin().value(), QSet<QByteArray>{first})
        << "a refused change leaves the pin as it was";

    // Settings removes the pin: the next contact is a first one again.
    {
        TModalDriver driver;
        driver.Expect<TSettings>(QStringLiteral("settings"), [](TSettings* d) {
            // Item 0 is the only pin, so removing it leaves the list empty, as checked below.
            d->tvCertificates->setCurrentItem(d->tvCertificates->topLevelItem(0));
            d->btnRemoveCertificate->click();
            d->btnSave->click();
        });
        QTest::mouseClick(Window->btnSettings, Qt::LeftButton);
        ASSERT_TRUE(driver.Done()) << driver.Failure().toStdString();
    }
    EXPECT_TRUE(Window->SignInState().TrustedCertificates.isEmpty());
    {
        TModalDriver driver;
        // With the pin gone, the dialog is the first-contact kind again: no before-fingerprint and
        // a different title. Cancel leads to the not-trusted message.
        answer(driver, shown, &TCertificateTrustDialog::btnCancel);
        driver.ExpectMessage(QStringLiteral("is not trusted"), QMessageBox::Ok);
        ASSERT_EQ(test(driver), QString());
    }
    EXPECT_FALSE(shown.Changed);
    EXPECT_EQ(shown.Title, QStringLiteral("Untrusted server certificate"));
}

// The Remove Import page: the stamp chosen from the server's list loads its
// records (a longer line that begins with the stamp is no match), Remove deletes
// them, offers the emptied box, and the server keeps only what was not imported.
TEST_F(ImportRun, RemoveImportPageDeletesTheRecordsOfTheChosenStamp) {
    // Three records are seeded with a direct client: "one" has a note that is exactly the stamp,
    // "two" has the stamp as a middle line, and "copy" has a longer line in the box Kept.
    const QString stamp = QStringLiteral("Importer 5.12: Imported 2026 Dec 13  08:00:00");
    {
        VLX::TVlxClient client;
        client.SetBaseURL(Sim.BaseUrl());
        VLX::TVlxTlsSettings tls;
        tls.CertCAFile = Sim.CertificatePemPath();
        client.SetTlsSettings(tls);
        client.SetDomain(QStringLiteral("SYSTEM"));
        client.SetUserName(QStringLiteral("demo"));
        client.SetPassword(QStringLiteral("demo"));
        client.SetAccessCode(AccessCode);
        bool authenticated = false;
        // The && chain stops at the first call that fails, and ErrorMsg explains that call.
        ASSERT_TRUE(client.Status(false) && client.Connect(nullptr, QStringLiteral("test"), {}, {}, true) &&
                    client.LoginStatus(authenticated, true) && client.Status(false))
            << client.ErrorMsg().toStdString();
        qint32 stamped = 0, kept = 0;
        VLX::TVlxSafeBox stampedBox(QStringLiteral("Stamped"), QString(), false, 0);
        VLX::TVlxSafeBox keptBox(QStringLiteral("Kept"), QString(), false, 0);
        // Add writes each new box's id into stamped or kept, and the record entries use those ids.
        ASSERT_TRUE(client.Add(0, &stampedBox, stamped, false) && client.Add(0, &keptBox, kept, false))
            << client.ErrorMsg().toStdString();
        const std::tuple<const char*, QString, qint32> records[] = {
            {"one", stamp, stamped},
            {"two", "a\r\n" + stamp + "\r\nb", stamped},
            {"copy", stamp + " (copy)", kept}};
        for (const auto& [name, note, boxId] : records) {
            VLX::TVlxAccount account(QString::fromLatin1(name), {}, {}, note, {}, {}, {}, {}, {});
            qint32 id = 0;
            ASSERT_TRUE(client.Add(boxId, &account, id, false)) << client.ErrorMsg().toStdString();
        }
    }
    Window->SourcePages->setCurrentIndex(spRemoveImport);
    ASSERT_TRUE(Window->btnRevertBackGetPattern->isEnabled());

    TModalDriver driver;
    AnswerCertificateAndAccessCode(driver);
    ExpectLogin(driver, QStringLiteral("demo"));
    QStringList stamps;
    driver.Expect<TImportStampListDialog>(
        QStringLiteral("stamps"), [&stamps, &stamp](TImportStampListDialog* d) {
            for (int i = 0; i < d->lbStamps->count(); ++i)
                stamps << d->lbStamps->item(i)->text();
            // If no item matches exactly, value(0) is null and setCurrentItem(nullptr) leaves
            // nothing selected.
            d->lbStamps->setCurrentItem(d->lbStamps->findItems(stamp, Qt::MatchExactly).value(0));
            d->btnOK->click();
        });
    QTest::mouseClick(Window->btnRevertBackGetPattern, Qt::LeftButton);
    // Loading the records goes on as a long task after the dialog chain ends, so the event loop
    // runs until both are over.
    ASSERT_TRUE(guitest::WaitFor([&] { return driver.Done() && !Window->LongTimeTask(); }))
        << driver.Failure().toStdString() << driver.Log().join(", ").toStdString();
    // The server lists the exact stamp once and the copy's line as a separate stamp. Only "one"
    // and "two" are loaded, which gives 2.
    EXPECT_EQ(stamps, (QStringList{stamp, stamp + QStringLiteral(" (copy)")}));
    ASSERT_EQ(Window->Loader()->Count(), 2);
    EXPECT_TRUE(Window->btnImport->isEnabled());
    EXPECT_EQ(Window->btnImport->text(), QStringLiteral("&Remove"));

    // These answers come in the order the removal asks: confirm, delete the emptied box, read the
    // report, then the final message.
    driver.ExpectMessage(QStringLiteral("Remove imported records from the Vaultik?"), QMessageBox::Yes);
    driver.ExpectMessage(QStringLiteral("Safe Box \"Stamped\" is empty. Remove it?"), QMessageBox::Yes);
    QString report;
    driver.Expect<TReportWin>(QStringLiteral("report"), [&report](TReportWin* d) {
        report = d->PlainText();
        d->btnOK->click();
    });
    driver.ExpectMessage(QStringLiteral("Safe Boxes Deleted."), QMessageBox::Ok);
    QTest::mouseClick(Window->btnImport, Qt::LeftButton);
    ASSERT_TRUE(driver.Done()) << driver.Failure().toStdString() << driver.Log().join(", ").toStdString();
    EXPECT_TRUE(report.startsWith(QStringLiteral("Removed import from Vaultik"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("OK:\t\t2"))) << report.toStdString();
    EXPECT_EQ(Window->Loader()->Count(), 0);

    // "copy" stays, and so does its box.
    QStringList live;
    // Deleted records stay in the store with a flag, so only unflagged ones are collected.
    // "Example mail" is the demo's own record.
    for (const QJsonValue& record : Sim.Store()[QStringLiteral("records")].toArray())
        if (!record[QStringLiteral("deleted")].toBool())
            live << record[QStringLiteral("name")].toString();
    EXPECT_EQ(live, (QStringList{QStringLiteral("Example mail"), QStringLiteral("copy")}));
}

// Cancel on the wait panel ends the stamp listing at once, even in the middle of a
// slow answer, with no error box and nothing listed.
TEST_F(ImportRun, CancelDuringTheStampListingShowsNoErrorAndListsNothing) {
    // Each searchIdsByNote answer is delayed by 8 s, long enough that the 4000 ms limit below
    // shows the answer was not waited for.
    ASSERT_TRUE(Sim.SetFaults(QJsonArray{QJsonObject{{"path", "searchIdsByNote"}, {"delayMs", 8000}}}));
    Window->SourcePages->setCurrentIndex(spRemoveImport);
    TModalDriver driver;
    AnswerCertificateAndAccessCode(driver);
    ExpectLogin(driver, QStringLiteral("demo"));
    QStringList shown;
    // These standing answers record any message box or no-stamp dialog that shows, and the test
    // expects none of them.
    driver.Always<QMessageBox>([&shown](QMessageBox* box) {
        shown << box->text();
        box->done(QMessageBox::Ok);
    });
    driver.Always<TNoImportStampDialog>([&shown](TNoImportStampDialog* d) {
        shown << QStringLiteral("no stamp dialog");
        d->reject();
    });
    // The button's handler returns once the task is over: Cancel is pressed from a timer
    // as soon as the wait panel shows.
    QElapsedTimer timer;
    QString stopped;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The poll clicks at most once, because stopped is set after the first click. It waits
        // until the long task is running and the wait panel is visible.
        if (!stopped.isEmpty() || !Window->LongTimeTask() || !Window->panPleaseWait->isVisible())
            return;
        timer.start();
        QTest::mouseClick(Window->btnPleaseWait, Qt::LeftButton);
        // The button's text is read straight after the click, while the task is still winding
        // down.
        stopped = Window->btnPleaseWait->text();
    });
    poll.start(20);
    QTest::mouseClick(Window->btnRevertBackGetPattern, Qt::LeftButton);
    // WaitFor uses its default limit of 20000 ms.
    ASSERT_TRUE(guitest::WaitFor([&] { return !Window->LongTimeTask(); }));
    poll.stop();
    EXPECT_EQ(stopped, QStringLiteral("Stopped"));
    // An invalid timer means the poll never found the wait panel and never clicked.
    ASSERT_TRUE(timer.isValid()) << driver.Failure().toStdString() << driver.Log().join(", ").toStdString();
    EXPECT_LT(timer.elapsed(), 4000) << "the slow answer was not waited for";
    // The event loop runs for 300 ms more, so any late message box reaches the standing answers
    // before shown is checked.
    guitest::WaitFor([] { return false; }, 300);
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'\n').toStdString();
    EXPECT_EQ(Window->cbxRevertBackPattern->count(), 0);
    EXPECT_EQ(Window->Loader()->Count(), 0);
    EXPECT_FALSE(Window->panPleaseWait->isVisible());
    // Once the task is over, the button's text must be back to "Cancel".
    EXPECT_EQ(Window->btnPleaseWait->text(), QStringLiteral("Cancel"));
}
