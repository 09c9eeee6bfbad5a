#include "Import.VLX.MainAll.h"

#include "Directory.h"
#include "Import.Dlg.KPLoading.h"
#include "Import.Dlg.KeePswd.h"
#include "Import.Dlg.RootGroupList.h"
#include "Import.KeeDb.h"
#include "Import.VLX.WaitCursor.h"
#include "Oxa.Wipe.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace Import {

bool TMainImportWin5::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == edtKdbxFile)
            LoadKeePassFile(spKdbx);
        else if (watched == edtXmlFile)
            LoadKeePassFile(spXml);
    }
    return QWidget::eventFilter(watched, event);
}

void TMainImportWin5::ChooseKeePassFile(TSourcePage page) {
    const bool kdbx = page == spKdbx;
    QString& folder = kdbx ? FKdbxFolder : FXmlFolder;
    const QString file = QFileDialog::getOpenFileName(this, QString(), folder,
                                                      kdbx ? QStringLiteral("KDBX files (*.kdbx)")
                                                           : QStringLiteral("XML files (*.xml)"));
    if (file.isEmpty())
        return;
    (kdbx ? edtKdbxFile : edtXmlFile)->setText(file);
    folder = QFileInfo(file).absolutePath();
    LoadKeePassFile(page);
}

void TMainImportWin5::LoadKeePassFile(TSourcePage page) {
    const QString file = (page == spKdbx ? edtKdbxFile : edtXmlFile)->text().trimmed();
    if (file.isEmpty())
        return;
    if (page == spKdbx && FKeePass2ExePath.isEmpty()) {
        ShowError(QStringLiteral(
            "Cannot find libkdbx.so library. Use Settings dialog to set path to it (bottom left"));
        return;
    }
    if (!QFileInfo::exists(file)) {
        ShowError(QStringLiteral("File \"%1\" not exists").arg(file));
        return;
    }
    const bool loaded = LoadKeePass(page, file);
    XmlLoadingStatus->Stop(!loaded);
    FillGrid();
}

bool TMainImportWin5::LoadKeePass(TSourcePage page, const QString& filename) {
    if (page == spKdbx) {
        KeePswdDialog->Clear();
        if (KeePswdDialog->exec() != QDialog::Accepted) {
            KeePswdDialog->Clear();
            return false;
        }
        QString password = KeePswdDialog->MasterPassword();
        const QString keyFile = KeePswdDialog->KeyFilename();
        KeePswdDialog->Clear();
        ReplaceLoader(
            std::make_unique<TKdbxLoader>(FKeePass2ExePath, QString(), password, filename, keyFile));
        Oxa::WipeString(password);
    } else {
        ReplaceLoader(std::make_unique<TXmlLoader>(filename));
    }
    FLoader->OnError = [this](const QString& message) { ShowError(message); };

    TWaitCursor wait;
    bool loaded = FLoader->LoadTree() && FLoader->EnumEntries();
    if (loaded) {
        FLoader->RootDir()->CreateUniqueSubdirNames();
        loaded = ChooseRootFolders(page);
    }
    if (loaded) {
        XmlLoadingStatus->Start();
        FLoader->OnLoaderStatus = [this](TCommonLoader*, bool) { XmlLoadingStatus->Inc(); };
        loaded = FLoader->Load(nullptr);
        FLoader->OnLoaderStatus = nullptr;
        if (loaded) {
            FLoader->AdjustRecords();
            FLoader->SortRecords();
        }
    }
    // The master password is needed by the two passes only.
    FLoader->SetPassword(QString());
    return loaded;
}

bool TMainImportWin5::ChooseRootFolders(TSourcePage page) {
    TRootGroupList choice(page, this);
    choice.SetFolders(*FLoader->RootDir());
    TWaitCursor::TPause pause;
    if (choice.exec() != QDialog::Accepted)
        return false;
    const QStringList names = choice.SelectedNames();
    if (names.isEmpty())
        return false;
    FLoader->AddAllowedDirs(names);
    return true;
}

} // namespace Import
