#include "Import.VLX.MainAll.h"

#include "CommonImporter.h"
#include "CommonLoader.h"
#include "Import.Dlg.Confirmation.h"
#include "Import.Dlg.ExportingStatus.h"
#include "Import.Dlg.ImportStamp.h"
#include "Import.Dlg.MethodTree.h"
#include "Import.Dlg.ReportWin.h"
#include "Import.Dlg.TagProblem.h"
#include "Import.VLX.Destination.h"
#include "Import.VLX.PreviewGrid.h"
#include "Import.VLX.PreviewModel.h"
#include "Import.VLX.WaitCursor.h"
#include "SignIn.AccessCode.h"
#include "SignIn.h"
#include "VLX.Clients.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QMessageBox>

#include <set>

namespace Import {

namespace {

// Tabs that line the messages of short names up.
QString ReportTabs(const QString& name) {
    return QString(name.size() < 6 ? 3 : name.size() < 13 ? 2 : 1, u'\t');
}

} // namespace

void TMainImportWin5::ImportClicked() {
    ReportWin->Clear();
    if (FCurrentPage != spRemoveImport)
        RunImport();
}

void TMainImportWin5::BindImporterEvents(TCommonImporter& importer, bool& abortConfirmed) {
    importer.OnImportStatus = [this](TCommonImporter* sender, const QString& name, bool before) {
        ExportingStatus->ShowRecord(name);
        if (name.isEmpty())
            ExportingStatus->SetAborted(false);
        else if (before)
            ExportingStatus->Advance();
        ExportingStatus->ShowCounters(sender->OK(), sender->Errors());
        ExportingStatus->repaint();
    };
    importer.OnUpdateGrid = [this](int row, bool) { FPreview->RefreshRow(row); };
    importer.OnReportError = [this](const QString& name, int, const QString& message) {
        ReportWin->AddDetail(name + u':' + ReportTabs(name));
        ReportWin->AddDetail(message, rsItalic);
        ReportWin->AddDetail(QStringLiteral("\r\n"));
    };
    importer.OnReportBoxError = [this](const QString& name, const QString& prefix, const QString& postfix) {
        if (!prefix.isEmpty())
            ReportWin->AddDetail(prefix);
        ReportWin->AddDetail(name, rsBold);
        ReportWin->AddDetail(postfix + QStringLiteral("\r\n"));
    };
    importer.OnHandleMessages = [] { QCoreApplication::processEvents(); };
    importer.OnAbort = [this, &abortConfirmed] {
        if (!ExportingStatus->Aborted())
            return false;
        if (QMessageBox::question(
                ExportingStatus, windowTitle(), QStringLiteral("Dow you want to abort the import?"),
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) == QMessageBox::Yes) {
            abortConfirmed = true;
            return true;
        }
        ExportingStatus->SetAborted(false);
        return false;
    };
}

void TMainImportWin5::RunImport() {
    TCommonImporter importer(FLoader.get());
    FVlxImporter = &importer;
    TDestinationChooser chooser(this, *FClient, FSignInState.KeyboardLayout);
    TContainerChoice group, box;
    QString typedStamp;
    bool stampTyped = false;
    bool abortConfirmed = false;
    const bool keePassPage = FCurrentPage == spKdbx || FCurrentPage == spKdb || FCurrentPage == spXml;

    for (;;) {
        // Method.
        if (FCurrentPage != spCsv) {
            TImportedMethodTree methods(this);
            methods.OnFillTree = [&importer](TImportMethod method, TImportTreeNode& tree) {
                importer.CreateTree(tree, method, 5, 10, QString());
            };
            methods.SetMethod(FMethod);
            if (methods.exec() != QDialog::Accepted || methods.Method() < 0)
                break;
            FMethod = TImportMethod(methods.Method());
            FSetMethod = true;
        }
        // Sign-in.
        if (!FSignIn->SignIn(*FClient)) {
            if (!FClient->ErrorMsg().isEmpty())
                ShowError(FClient->ErrorMsg());
            break;
        }
        FSignInState.Domain = FClient->Domain();
        FSignInState.Username = FClient->UserName();

        // Destination.
        importer.SetSpecifiedGroupId(0);
        importer.SetSpecifiedGroupName(QString());
        importer.SetSpecifiedBoxId(0);
        importer.SetSpecifiedBoxName(QString());
        importer.SetSpecifiedParentId(0);
        if (FMethod == imSpecifyGroup || FMethod == imSpecifyBox) {
            const bool groups = FMethod == imSpecifyGroup;
            TContainerChoice& earlier = groups ? group : box;
            if (earlier.Id > 0)
                if (const auto object = FClient->GetSafeBox(earlier.Id))
                    earlier.Name = object->Name();
            TSafeBoxDialog destination(groups, this);
            destination.OnChoose = [&](TContainerChoice& choice) {
                return groups ? chooser.ChooseGroup(choice) : chooser.ChooseBox(choice);
            };
            destination.SetChoice(earlier);
            if (destination.exec() != QDialog::Accepted) {
                if (keePassPage)
                    continue;
                break;
            }
            earlier = destination.Choice();
            if (groups) {
                importer.SetSpecifiedGroupName(earlier.Name);
                importer.SetSpecifiedGroupId(earlier.Id);
            } else {
                importer.SetSpecifiedBoxName(earlier.Name);
                importer.SetSpecifiedBoxId(earlier.Id);
                importer.SetSpecifiedParentId(earlier.ParentId);
            }
        }
        const QString methodText = ImportMethodReportText(FMethod);

        // Missing tags.
        bool tagManager = FClient->SafeBoxManager();
        VLX::TTagList missing;
        std::set<int> rows;
        {
            TWaitCursor wait;
            if (importer.SpecifiedGroupId() > 0) {
                importer.CheckFreeTags(FClient.get(), importer.SpecifiedGroupId(), 0, tagManager, missing,
                                       &rows);
            } else if (importer.SpecifiedBoxId() > 0) {
                importer.CheckFreeTags(FClient.get(), importer.SpecifiedBoxId(), importer.SpecifiedParentId(),
                                       tagManager, missing, &rows);
            } else if (!importer.CheckFreeTags(FClient.get(), 0, 0, tagManager, missing, &rows)) {
                if (!FClient->ErrorMsg().isEmpty())
                    ShowError(FClient->ErrorMsg());
                break;
            }
        }
        if (!missing.IsEmpty()) {
            TTagProblemDlg tags(tagManager, missing.Tags(), this);
            if (tags.exec() != QDialog::Accepted) {
                FClient->Disconnect(true);
                break;
            }
        }

        // Import Stamp.
        const QString proposal = stampTyped ? typedStamp : importer.PrepareForImport(true);
        TImportStampDialog stampDialog(this);
        stampDialog.SetStamp(proposal);
        const bool stampGiven = stampDialog.exec() == QDialog::Accepted;
        const QString stamp = stampDialog.Stamp();
        if (stamp != proposal) {
            typedStamp = stamp;
            stampTyped = true;
        }
        if (!stampGiven)
            continue;

        // Confirmation.
        TConfirmationDialog confirmation(this);
        QString target = QStringLiteral("/ (root)");
        if (FMethod == imSpecifyGroup)
            target = QStringLiteral("/ ") + importer.SpecifiedGroupName();
        else if (FMethod == imSpecifyBox)
            target = QStringLiteral("/ ") + importer.SpecifiedBoxName();
        confirmation.SetTexts({QString::number(FLoader->CountOfMarked()), methodText, target,
                               stamp.isEmpty() ? QStringLiteral(" (not used)") : stamp});
        if (confirmation.exec() != QDialog::Accepted)
            continue;

        // Sending.
        importer.PrepareForImport(false, stamp);
        BindImporterEvents(importer, abortConfirmed);
        importer.SetUpdate(FCurrentPage == spCsv && chbUpdateAccounts->isChecked());
        bool sent = false;
        bool backToMethod = false;
        for (;;) {
            if (!SignIn::EnsureAccessCode(*FClient, FSignInState.KeyboardLayout, this, false)) {
                backToMethod = true;
                break;
            }
            {
                TWaitCursor wait;
                ReportWin->Clear();
                importer.Clear();
                abortConfirmed = false;
                ExportingStatus->Start(FLoader->CountOfMarked());
                ExportingStatus->show();
                importer.OnImportStatus(&importer, QString(), false);
                FRunnedImport = true;
                gridAccounts->SetHintsEnabled(false);
                sent = importer.Run(FMethod, FClient.get());
                FRunnedImport = false;
                gridAccounts->SetHintsEnabled(!FLongTimeTask);
                ExportingStatus->hide();
            }
            if (sent) {
                AddImportStamp(importer.ImportedStr());
                break;
            }
            if (importer.Canceled())
                QMessageBox::information(this, windowTitle(), QStringLiteral("Import broken"));
            else if (importer.FatalError())
                ShowError(QStringLiteral("Import Error: %1").arg(FClient->ErrorMsg()));
            if (!SignIn::AccessCodeRejected(*FClient))
                break;
        }
        if (backToMethod)
            continue;
        ShowReport(importer, methodText, abortConfirmed);
        break;
    }

    if (FLoader->CountOfMarked() == 0 && FLoader->Count() > 0)
        FPreview->SetHeaderMark(MarkOff);
    UpdateButtons();
    importer.Clear();
    ExportingStatus->Start(0);
    ExportingStatus->hide();
    gridAccounts->setFocus();
    gridAccounts->viewport()->update();
    FVlxImporter = nullptr;
}

void TMainImportWin5::ShowReport(const TCommonImporter& importer, const QString& methodText,
                                 bool abortConfirmed) {
    ReportWin->AddHeading(QStringLiteral("Imported to "));
    ReportWin->AddHeading(methodText, rsBold);
    ReportWin->AddHeading(QStringLiteral("\r\n\r\nImported signature: "));
    ReportWin->AddHeading(importer.ImportedStr(), rsBold);
    ReportWin->AddHeading(QStringLiteral("\r\n\r\nOK:\t\t"));
    ReportWin->AddHeading(QString::number(importer.OK()), rsBold);
    ReportWin->AddHeading(QStringLiteral("\r\nErrs:\t\t"));
    ReportWin->AddHeading(QString::number(importer.Errors()), rsBold);
    ReportWin->AddHeading(QStringLiteral("\r\n\r\n"));
    ReportWin->AddHeading(QStringLiteral("Details:\r\n"), rsUnderline);
    ReportWin->AddHeading(QStringLiteral("\r\n"));
    if (importer.FatalError())
        ReportWin->AddDetail(QStringLiteral("\r\n**** Terminated by application ****"), rsBold);
    else if (abortConfirmed || importer.Canceled())
        ReportWin->AddDetail(QStringLiteral("\r\n**** Aborted by user ****"), rsBold);
    ReportWin->Render();
    ReportWin->exec();
}

void TMainImportWin5::AddImportStamp(const QString& stamp) {
    if (stamp.trimmed().isEmpty())
        return;
    int index = -1;
    for (int i = 0; i < cbxRevertBackPattern->count(); ++i)
        if (cbxRevertBackPattern->itemText(i).compare(stamp, Qt::CaseInsensitive) == 0) {
            index = i;
            break;
        }
    if (index < 0) {
        cbxRevertBackPattern->addItem(stamp);
        index = cbxRevertBackPattern->count() - 1;
    }
    cbxRevertBackPattern->setCurrentIndex(index);
}

} // namespace Import
