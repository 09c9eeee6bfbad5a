// Import runs through the windows as a user meets them: another server typed
// between runs, destinations inside groups, the progress window closed by its
// title bar, a rejected access code, and a Safe Box made and left unused.

#include "ImportRunFixture.h"

#include "Import.VLX.PreviewModel.h"

#include <QLabel>

namespace {

// Reads the "records" array from the simulator's stored state and returns its length. The tests
// compare this count before and after a run to see which server received data.
int StoredRecordCount(vlxtest::VaultikSim& sim) {
    return int(sim.Store()[QStringLiteral("records")].toArray().size());
}

} // namespace

// Runs the same full import twice. The first run goes to Sim. The second goes to a new simulator B
// whose address is typed into the URL field. The test checks that the second run signs in again,
// names B on the confirmation and in the report, and leaves A's record count unchanged.
TEST_F(ImportRun, AChangedAddressSignsInToTheNewServerAndSendsNothingToTheOld) {
    LoadDemoKdbx({});
    // Drives one complete run through the import windows. It returns an empty string when the
    // driver saw every expected dialog. Otherwise it returns the failure and the driver's log, so
    // comparing with QString() in ASSERT_EQ prints what went wrong.
    const auto importAll = [&](QString& confirmedServer, QString& report, bool loginAsked) {
        TModalDriver driver;
        AnswerCertificateAndAccessCode(driver);
        // Always answers the tag problem dialog on every showing, so a run passes whether or not
        // it comes up.
        driver.Always<TTagProblemDlg>([](TTagProblemDlg* d) { d->btnContinue->click(); });
        ExpectMethod(driver, imGenerateBoxes);
        if (loginAsked)
            ExpectLogin(driver, QStringLiteral("demo"));
        driver.Expect<TImportStampDialog>(QStringLiteral("stamp"),
                                          [](TImportStampDialog* d) { d->btnNext->click(); });
        driver.Expect<TConfirmationDialog>(QStringLiteral("confirmation"),
                                           [&confirmedServer](TConfirmationDialog* d) {
                                               // The confirmation's value at index 4 is taken as
                                               // the server the run will use. Each run compares it
                                               // with the base URL of the server it should reach.
                                               confirmedServer = d->Value(4);
                                               d->btnImport->click();
                                           });
        driver.Expect<TReportWin>(QStringLiteral("report"), [&report](TReportWin* d) {
            report = d->PlainText();
            d->btnOK->click();
        });
        // The click starts the run. The driver's handlers answer each modal dialog as it opens,
        // and the click returns only after the report is closed.
        QTest::mouseClick(Window->btnImport, Qt::LeftButton);
        return driver.Done() ? QString() : driver.Failure() + u'\n' + driver.Log().join(u',');
    };
    QString server, report;
    ASSERT_EQ(importAll(server, report, true), QString());
    ASSERT_EQ(server, Sim.BaseUrl());
    // The count on A is kept so it can be checked again after the run to B.
    const int onA = StoredRecordCount(Sim);
    ASSERT_EQ(onA, 1 + 5);

    // B is built from the same demo configuration as Sim, so both stores start alike and the
    // counts after one five-record run can be compared directly.
    vlxtest::VaultikSim b{vlxtest::VaultikSimOptions{{}, QStringLiteral(VLX_SIM_DEMO_CONFIG), {}, false}};
    ASSERT_TRUE(b.IsRunning()) << b.ErrorText().toStdString();
    Window->edtVlxUrl->setText(b.BaseUrl());
    // The first run left no record marked, so toggling all marks the five records again for the
    // second run. The assertion checks that before importing.
    Window->Preview()->ToggleAll();
    ASSERT_EQ(Window->Loader()->CountOfMarked(), 5);
    // The session of A is gone: the login is asked again, for B.
    ASSERT_EQ(importAll(server, report, true), QString());
    EXPECT_EQ(server, b.BaseUrl());
    // The whole report line is matched, from the tab-separated label to the newline, so an address
    // that is only a prefix of the line would not pass.
    EXPECT_TRUE(report.contains(QStringLiteral("Server:\t\t") + b.BaseUrl() + u'\n')) << report.toStdString();
    // With imGenerateBoxes chosen, the report names the root as the target.
    EXPECT_TRUE(report.contains(QStringLiteral("Target:\t\t/ (root)\n"))) << report.toStdString();
    EXPECT_EQ(StoredRecordCount(b), 1 + 5);
    EXPECT_EQ(StoredRecordCount(Sim), onA) << "nothing more went to the old server";
}

namespace {

// The boxes and groups of the store by name, leaving out those in the recycle bin.
QJsonArray BoxesNamed(vlxtest::VaultikSim& sim, const QString& name) {
    QJsonArray found;
    // A box counts only when its name matches exactly and its "deleted" flag is not true. A box
    // without the flag reads as false and counts as live.
    for (const QJsonValue& box : sim.Store()[QStringLiteral("boxes")].toArray())
        if (box[QStringLiteral("name")].toString() == name && !box[QStringLiteral("deleted")].toBool())
            found.append(box);
    return found;
}

} // namespace

// The destination dialog's list button opens the server's group list. The test records the listed
// names, then presses New and types the name of a group that already exists. It expects the run to
// take that group instead of making a second one.
TEST_F(ImportRun, TheGroupListOffersTheServersGroupsAndNewWithAnExistingNameTakesIt) {
    LoadDemoKdbx({});
    TModalDriver driver;
    AnswerCertificateAndAccessCode(driver);
    driver.Always<TTagProblemDlg>([](TTagProblemDlg* d) { d->btnContinue->click(); });
    ExpectMethod(driver, imSpecifyGroup);
    ExpectLogin(driver, QStringLiteral("demo"));
    driver.Expect<TSafeBoxDialog>(QStringLiteral("destination"),
                                  [](TSafeBoxDialog* d) { d->btnList->click(); });
    QStringList listed;
    // Starts true, so the check at the end also fails if the list never opens.
    bool noneAvailable = true;
    driver.Expect<TSafeBoxList>(QStringLiteral("group list"), [&](TSafeBoxList* d) {
        // A disabled OK button is taken as the list having nothing to choose from.
        noneAvailable = !d->btnOK->isEnabled();
        for (int i = 0; i < d->lbItems->count(); ++i)
            listed << d->lbItems->item(i)->text();
        // New is pressed even though "Demo Group" is listed, so the new-group dialog must cope
        // with a name already on the server.
        d->btnNew->click();
    });
    driver.Expect<TNewSafeBoxDialog>(QStringLiteral("new group of an existing name"),
                                     [](TNewSafeBoxDialog* d) {
                                         d->edtName->setText(QStringLiteral("Demo Group"));
                                         d->btnSave->click();
                                     });
    QString chosen;
    driver.Expect<TSafeBoxDialog>(QStringLiteral("destination chosen"), [&chosen](TSafeBoxDialog* d) {
        // The target field after the new-group dialog shows which destination the run will use.
        chosen = d->edtTarget->text();
        d->btnNext->click();
    });
    driver.Expect<TImportStampDialog>(QStringLiteral("stamp"),
                                      [](TImportStampDialog* d) { d->btnNext->click(); });
    driver.Expect<TConfirmationDialog>(QStringLiteral("confirmation"),
                                       [](TConfirmationDialog* d) { d->btnImport->click(); });
    driver.Expect<TReportWin>(QStringLiteral("report"), [](TReportWin* d) { d->btnOK->click(); });
    QTest::mouseClick(Window->btnImport, Qt::LeftButton);
    ASSERT_TRUE(driver.Done()) << driver.Failure().toStdString() << "\n"
                               << driver.Log().join(", ").toStdString();

    EXPECT_FALSE(noneAvailable);
    // filter matches substrings case-sensitively. Exactly one hit means the existing group is
    // offered once, not repeated.
    EXPECT_EQ(listed.filter(QStringLiteral("Demo Group")).size(), 1) << listed.join(u'|').toStdString();
    EXPECT_EQ(chosen, QStringLiteral("Demo Group"));
    const QJsonArray groups = BoxesNamed(Sim, QStringLiteral("Demo Group"));
    // Exactly one live group of the name shows that New took the existing group and made no
    // duplicate.
    ASSERT_EQ(groups.size(), 1) << "no second group of the name";
    // The records' boxes were made inside the chosen group.
    const int groupId = groups[0][QStringLiteral("id")].toInt();
    // The single live "Internet" box is looked up so its parentId can be compared with the group's
    // id. The assertion guards the index used below.
    const QJsonArray internet = BoxesNamed(Sim, QStringLiteral("Internet"));
    ASSERT_EQ(internet.size(), 1);
    EXPECT_EQ(internet[0][QStringLiteral("parentId")].toInt(), groupId);
    // Every record was sent, so none is still marked after the run.
    EXPECT_EQ(Window->Loader()->CountOfMarked(), 0);
}

// ExpectRunIntoExistingBox sets up the expectations for the dialogs before the confirmation. This
// test adds only the confirmation and the report, and reads the target row.
TEST_F(ImportRun, ABoxInsideAGroupIsOfferedAndReceivesTheRecords) {
    LoadDemoKdbx({});
    TModalDriver driver;
    ExpectRunIntoExistingBox(driver, QStringLiteral("Demo Box"));
    QString target;
    driver.Expect<TConfirmationDialog>(QStringLiteral("confirmation"), [&target](TConfirmationDialog* d) {
        // The confirmation's value at index 2 is taken as the target path shown to the user.
        target = d->Value(2);
        d->btnImport->click();
    });
    driver.Expect<TReportWin>(QStringLiteral("report"), [](TReportWin* d) { d->btnOK->click(); });
    QTest::mouseClick(Window->btnImport, Qt::LeftButton);
    ASSERT_TRUE(driver.Done()) << driver.Failure().toStdString() << "\n"
                               << driver.Log().join(", ").toStdString();

    EXPECT_EQ(target, QStringLiteral("/ Demo Box"));
    // All five demo records end up in the chosen box.
    EXPECT_EQ(RecordsIn(QStringLiteral("Demo Box")).size(), 5);
}

// The progress window is closed with close(), as its title bar does. The abort question that
// follows is answered Yes, and the report must end with the abort line.
TEST_F(ImportRun, ClosingTheProgressWindowAsksToAbortAndAborts) {
    LoadDemoKdbx({});
    TModalDriver driver;
    ExpectRunIntoExistingBox(driver, QStringLiteral("Personal"));
    ConfirmSlowly(driver);
    // close() goes through the window's close handling, which is expected to ask before stopping
    // the run.
    driver.Expect<TExportingStatus>(QStringLiteral("progress: close"),
                                    [](TExportingStatus* d) { d->close(); });
    driver.ExpectMessage(QStringLiteral("you want to abort the import?"), QMessageBox::Yes);
    QString report;
    ASSERT_NO_FATAL_FAILURE(ImportAndReadReport(driver, report));
    // Once the aborted run has returned, the simulator's answer delay is set back to zero.
    Sim.DelayAnswers(0);

    EXPECT_TRUE(report.trimmed().endsWith(QStringLiteral("**** Aborted by user ****")))
        << report.toStdString();
    // At least one record stays marked, which shows the run stopped before it sent the last
    // record.
    EXPECT_GT(Window->Loader()->CountOfMarked(), 0) << "the run stopped before the last record";
}

// The certificate and tag dialogs are answered every time. The access code is answered by hand:
// the first question gets a wrong code, and the second gets the fixture's AccessCode. The second
// question must show the server's rejection reason.
TEST_F(ImportRun, AWrongAccessCodeIsAskedAgainWithTheServersReason) {
    LoadDemoKdbx({});
    TModalDriver driver;
    driver.Always<TCertificateTrustDialog>([](TCertificateTrustDialog* d) { d->btnTrustOnce->click(); });
    driver.Always<TTagProblemDlg>([](TTagProblemDlg* d) { d->btnContinue->click(); });
    ExpectMethod(driver, imGenerateBoxes);
    ExpectLogin(driver, QStringLiteral("demo"));
    driver.Expect<TImportStampDialog>(QStringLiteral("stamp"),
                                      [](TImportStampDialog* d) { d->btnNext->click(); });
    driver.Expect<TConfirmationDialog>(QStringLiteral("confirmation"),
                                       [](TConfirmationDialog* d) { d->btnImport->click(); });
    // A sentinel value, so if the first question never showed, the empty-string check at the end
    // fails.
    QString firstRejection = QStringLiteral("(not read)");
    driver.Expect<TAccessCodeDialog>(QStringLiteral("access code: wrong"), [&](TAccessCodeDialog* d) {
        // Text is recorded only when the rejection label is visible. A hidden label counts as
        // nothing to explain.
        firstRejection = d->stRejection->isVisible() ? d->stRejection->text() : QString();
        d->edtVlxAccessCode->setText(QStringLiteral("wrong"));
        d->btnNext->click();
    });
    QString rejection;
    driver.Expect<TAccessCodeDialog>(QStringLiteral("access code again"), [&](TAccessCodeDialog* d) {
        rejection = d->stRejection->isVisible() ? d->stRejection->text() : QString();
        d->edtVlxAccessCode->setText(AccessCode);
        d->btnNext->click();
    });
    QString report;
    ASSERT_NO_FATAL_FAILURE(ImportAndReadReport(driver, report));

    EXPECT_EQ(firstRejection, QString()) << "the first question has nothing to explain";
    EXPECT_EQ(rejection, QStringLiteral("The access code was rejected: Invalid access code"));
    // Five records reported OK shows the run went on normally once the right code was given.
    EXPECT_TRUE(report.contains(QStringLiteral("OK:\t\t5\n"))) << report.toStdString();
}

// Two rounds share one window and one server. Each makes a new box through New, then goes Back
// from the confirmation and Cancels the method dialog, leaving the box empty. The question about
// the empty box is answered Yes in the first round and No in the second.
TEST_F(ImportRun, ABoxMadeByNewAndLeftEmptyIsRemovedWhenTheUserAgrees) {
    LoadDemoKdbx({});
    // The login is expected only in the first round. The second round runs in the same window
    // without being asked to sign in again.
    bool signedIn = false;
    for (const auto& [name, answer] : {std::pair{QStringLiteral("Made and removed"), QMessageBox::Yes},
                                       std::pair{QStringLiteral("Made and kept"), QMessageBox::No}}) {
        TModalDriver driver;
        AnswerCertificateAndAccessCode(driver);
        driver.Always<TTagProblemDlg>([](TTagProblemDlg* d) { d->btnContinue->click(); });
        ExpectMethod(driver, imSpecifyBox);
        if (!signedIn)
            ExpectLogin(driver, QStringLiteral("demo"));
        driver.Expect<TSafeBoxDialog>(QStringLiteral("destination"),
                                      [](TSafeBoxDialog* d) { d->btnList->click(); });
        driver.Expect<TSafeBoxList>(QStringLiteral("box list"), [](TSafeBoxList* d) { d->btnNew->click(); });
        driver.Expect<TNewSafeBoxDialog>(QStringLiteral("new box"), [name](TNewSafeBoxDialog* d) {
            d->edtName->setText(name);
            d->btnSave->click();
        });
        driver.Expect<TSafeBoxDialog>(QStringLiteral("destination chosen"),
                                      [](TSafeBoxDialog* d) { d->btnNext->click(); });
        driver.Expect<TImportStampDialog>(QStringLiteral("stamp"),
                                          [](TImportStampDialog* d) { d->btnNext->click(); });
        driver.Expect<TConfirmationDialog>(QStringLiteral("confirmation: Back"),
                                           [](TConfirmationDialog* d) { d->btnBack->click(); });
        driver.Expect<TImportedMethodTree>(QStringLiteral("method: Cancel"),
                                           [](TImportedMethodTree* d) { d->btnCancel->click(); });
        // The expected message contains the round's box name, so each round matches only its own
        // question.
        driver.ExpectMessage(QStringLiteral("\"%1\" was made for this import and is still empty").arg(name),
                             answer);
        QTest::mouseClick(Window->btnImport, Qt::LeftButton);
        ASSERT_TRUE(driver.Done()) << name.toStdString() << ": " << driver.Failure().toStdString() << "\n"
                                   << driver.Log().join(", ").toStdString();
        signedIn = true;
        // Yes removes the empty box, leaving no live box of that name. No keeps exactly one.
        EXPECT_EQ(BoxesNamed(Sim, name).size(), answer == QMessageBox::Yes ? 0 : 1) << name.toStdString();
    }
    // Both rounds were cancelled before anything was sent, so all five records stay marked.
    EXPECT_EQ(Window->Loader()->CountOfMarked(), 5) << "nothing was sent";
}

// For each method, the method dialog's tree is built and then cancelled. Afterwards the names in
// the preview's column 1 must be exactly as loaded, so planning never renames the loaded records.
TEST_F(ImportRun, PlanningInTheMethodDialogLeavesThePreviewNamesAsLoaded) {
    LoadDemoKdbx({});
    const auto names = [this] {
        QStringList shown;
        for (int row = 0; row < Window->Preview()->RecordCount(); ++row)
            shown << Window->Preview()->index(row, 1).data().toString();
        return shown;
    };
    const QStringList loaded = names();
    ASSERT_EQ(loaded.size(), 5);
    // The method value doubles as the combo index, so this loop depends on the combo's item order
    // matching TImportMethod.
    for (const TImportMethod method : {imGenerateGroups, imSpecifyGroup, imGenerateBoxes}) {
        TModalDriver driver;
        QStringList tree;
        driver.Expect<TImportedMethodTree>(QStringLiteral("method, then Cancel"),
                                           [&](TImportedMethodTree* d) {
                                               d->cbxMethod->setCurrentIndex(method);
                                               // setCurrentIndex does not emit activated, which Qt
                                               // sends only for user interaction. The signal is
                                               // emitted by hand so the dialog rebuilds its tree as
                                               // if the user had picked the method.
                                               emit d->cbxMethod->activated(method);
                                               // Walks every item of the tree, nested ones
                                               // included, collecting the column-0 text.
                                               for (QTreeWidgetItemIterator it(d->tvPreview); *it; ++it)
                                                   tree << (*it)->text(0);
                                               d->btnCancel->click();
                                           });
        QTest::mouseClick(Window->btnImport, Qt::LeftButton);
        ASSERT_TRUE(driver.Done()) << driver.Failure().toStdString();
        EXPECT_EQ(names(), loaded) << "method " << int(method);
        // Only the group-generating method is expected to show the "Internet Records (Safe Box)"
        // entry in its tree.
        if (method == imGenerateGroups)
            EXPECT_TRUE(tree.contains(QStringLiteral("Internet Records (Safe Box)")))
                << tree.join(u'|').toStdString();
    }
}
