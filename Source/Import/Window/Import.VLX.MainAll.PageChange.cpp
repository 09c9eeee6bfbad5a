#include "Import.VLX.MainAll.h"

#include "CommonLoader.h"
#include "Import.VLX.PreviewModel.h"
#include "Oxa.Wipe.h"
#include "VLX.Clients.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>

namespace Import {

void TMainImportWin5::PageChanged(int page) {
    if (page == FCurrentPage)
        return;
    bool refused = FLongTimeTask;
    if (!refused && FLoader->Count() > 0) {
        const QString caption = SourcePages->tabText(FCurrentPage);
        refused =
            QMessageBox::question(this, windowTitle(),
                                  QStringLiteral("Do you want to leave the %1 page? The loaded preview will "
                                                 "be deleted.")
                                      .arg(caption),
                                  QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes;
        if (!refused)
            ClearPreview();
    }
    if (refused) {
        const QSignalBlocker blocker(SourcePages);
        SourcePages->setCurrentIndex(FCurrentPage);
        return;
    }
    FCurrentPage = page;
    ApplyPage(page);
}

void TMainImportWin5::ClearPreview() {
    ReplaceLoader(std::make_unique<TCommonLoader>(QString()));
    edtKdbxFile->clear();
    edtKdbFile->clear();
    edtXmlFile->clear();
    cbxRevertBackPattern->setCurrentIndex(-1);
}

void TMainImportWin5::ReplaceLoader(std::unique_ptr<TCommonLoader> loader) {
    FPreview->Fill(nullptr);
    FLoader = std::move(loader);
    FillGrid();
}

void TMainImportWin5::ApplyPage(int page) {
    // A new page is a new task: the access code is asked again.
    FClient->SetAccessCode(QString());
    FClient->WipeStrings(VLX::TWipeSet{VLX::wipAccessCode});
    if (!FSetMethod && page != spRemoveImport)
        FMethod = page == spCsv ? imSpecifyBox : imSpecifyGroup;
    if (page == spLastPass)
        edtLastPassKey->setEchoMode(QLineEdit::Password);

    QString title = QStringLiteral(" Import preview ");
    switch (page) {
    case spLastPass:
        FPreview->SetColumnTitles(QStringLiteral("Item type"), QStringLiteral("URL"));
        break;
    case spIvlx:
        FPreview->SetColumnTitles(QStringLiteral(" SafeBox(-es)"), QStringLiteral(" Tags"));
        break;
    case spRemoveImport:
        FPreview->SetColumnTitles(QStringLiteral(" SafeBoxGroup / SafeBox"), QStringLiteral(" Import Stamp"));
        title = QStringLiteral(" Records to delete ");
        break;
    default:
        FPreview->SetColumnTitles(QStringLiteral(" Tags"), QStringLiteral(" Notes"));
        break;
    }
    gbPreview->setTitle(title);
    const bool remove = page == spRemoveImport;
    btnImport->setText(remove ? QStringLiteral("&Remove") : QStringLiteral("&Import"));
    btnImport->setToolTip(remove ? QStringLiteral("Remove the import from Vaultik")
                                 : QStringLiteral("Import records to Vaultik"));
    UpdateButtons();
}

} // namespace Import
