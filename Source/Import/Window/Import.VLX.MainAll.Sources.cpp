// Loading the file of a source page into the preview.

#include "Import.VLX.MainAll.h"

#include "CommonLoader.h"
#include "Import.CSV.LastPassFiles.h"
#include "Import.Csv.Files.h"
#include "Import.Csv.KnownMaps.h"
#include "Import.Dlg.FieldMaps.h"
#include "Import.Dlg.KPLoading.h"
#include "Import.Session.h"
#include "Import.Sources.h"
#include "Import.VLX.Application.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>

namespace Import {

// A double click in the file field of the kdbx, kdb, xml or 1pux page loads its file. The base
// class's answer is returned, so the event is not consumed here.
bool TMainImportWin5::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick)
        for (const TSourcePage page : {spKdbx, spKdb, spXml, spOnePassword})
            if (watched == FileEdit(page))
                LoadPageFile(page);
    return QWidget::eventFilter(watched, event);
}

// spRemoveImport and any unlisted value give nullptr, so callers that dereference the result must
// pass a page that has a file field.
QLineEdit* TMainImportWin5::FileEdit(TSourcePage page) const {
    switch (page) {
    case spCsv:
        return edtCsvFile;
    case spKdbx:
        return edtKdbxFile;
    case spKdb:
        return edtKdbFile;
    case spXml:
        return edtXmlFile;
    case spLastPass:
        return edtLastPassFile;
    case spOnePassword:
        return edtOnePuxFile;
    case spIvlx:
        return edtIvlxFile;
    default:
        return nullptr;
    }
}

// Returns a reference so callers can store a chosen file's folder; spCsv and any unlisted page
// fall through to FCsvFolder.
QString& TMainImportWin5::FileFolder(TSourcePage page) {
    switch (page) {
    case spKdbx:
        return FKdbxFolder;
    case spKdb:
        return FKdbFolder;
    case spXml:
        return FXmlFolder;
    case spLastPass:
        return FLastPassFolder;
    case spOnePassword:
        return FOnePuxFolder;
    case spIvlx:
        return FIvlxFolder;
    default:
        return FCsvFolder;
    }
}

void TMainImportWin5::ChooseSourceFile(TSourcePage page, bool load) {
    const TSourceKind* kind = SourceKindOfPage(page);
    QString& folder = FileFolder(page);
    const QString file =
        QFileDialog::getOpenFileName(this, QString(), folder, kind ? kind->FileFilter : QString());
    // A cancelled dialog leaves the field, the folder and the preview as they were.
    if (file.isEmpty())
        return;
    FileEdit(page)->setText(file);
    // The next dialog on this page opens in this file's folder.
    folder = QFileInfo(file).absolutePath();
    if (load)
        LoadPageFile(page);
}

// Does nothing without a source kind or with a blank field; otherwise builds a TSourceOpening from
// the field and the page's own inputs and hands it to the session.
void TMainImportWin5::LoadPageFile(TSourcePage page) {
    const TSourceKind* kind = SourceKindOfPage(page);
    const QString file = FileEdit(page)->text().trimmed();
    if (!kind || file.isEmpty())
        return;
    TSourceOpening opening;
    opening.Filename = file;
    // Resolved on each load; see ReaderLibrary.
    opening.Library = ReaderLibrary(page);
    // What the page itself asks for.
    if (page == spCsv) {
        opening.FieldMap = FCsvParams;
        opening.ExtraTags = FExtraTag;
        opening.SecretAccounts = chbSecretAccounts->isChecked();
    } else if (page == spLastPass) {
        opening.Secret = edtLastPassKey->text();
        opening.Iterations = LastPassIterations(edtPasswordIterations->text());
    } else if (page == spIvlx) {
        opening.Secret = edtIvlxPassword->text();
    }
    // A fault of a reader ends this load only: it is shown, and the page is
    // left empty and idle as after any failed load.
    std::unique_ptr<TCommonLoader> loader;
    RunGuarded(this, [&] { loader = FSession->Load(*kind, opening); });
    // Stop is told whether the load produced no loader.
    XmlLoadingStatus->Stop(!loader);
    // A source that could not be read leaves an empty preview, not a partial one.
    ReplaceLoader(loader ? std::move(loader) : std::make_unique<TCommonLoader>(QString()));
}

// Checks run in order: busy window, file kind by name, existence, then the page switch; each
// failing check returns false.
bool TMainImportWin5::OpenSourceFile(const QString& file) {
    // A file handed over by another start must not break into a running task or dialog.
    if (FLongTimeTask || QApplication::activeModalWidget())
        return false;
    const TSourceKind* kind = SourceKindOfFile(file);
    if (!kind) {
        ShowError(QStringLiteral("File \"%1\" is not a kind of file that can be imported.").arg(file));
        return false;
    }
    if (!QFileInfo(file).isFile()) {
        ShowError(QStringLiteral("File \"%1\" not exists.").arg(file));
        return false;
    }
    const auto page = TSourcePage(kind->Page);
    SourcePages->setCurrentIndex(page);
    // If the tab widget kept another page, nothing is opened and no message is shown.
    if (SourcePages->currentIndex() != page)
        return false;
    const QString path = QFileInfo(file).absoluteFilePath();
    // CSV goes through the field map window rather than a direct load.
    if (page == spCsv) {
        OpenCsvFile(path);
        return true;
    }
    FileEdit(page)->setText(path);
    // As in ChooseSourceFile, the folder is kept for the page's next dialog.
    FileFolder(page) = QFileInfo(path).absolutePath();
    // As after the page's file button: the key or password is typed first, then Load.
    if (page == spLastPass || page == spIvlx) {
        (page == spLastPass ? edtLastPassKey : edtIvlxPassword)->setFocus();
        return true;
    }
    LoadPageFile(page);
    return true;
}

// Unlike ChooseSourceFile, the field is not set here; OpenCsvFile sets it once the file is known
// to exist.
void TMainImportWin5::ChooseCsvFile() {
    const QString file =
        QFileDialog::getOpenFileName(this, QString(), FCsvFolder, SourceKindOfPage(spCsv)->FileFilter);
    if (!file.isEmpty())
        OpenCsvFile(file);
}

void TMainImportWin5::OpenCsvFile(const QString& file) {
    if (!QFileInfo(file).isFile()) {
        ShowError(FileNotFoundText(file));
        return;
    }
    // The earlier field text is kept so that a cancelled field map can put it back.
    FCsvFieldTextStore = edtCsvFile->text();
    edtCsvFile->setText(file);
    FCsvFolder = QFileInfo(file).absolutePath();
    // A file of a known export starts from that export's map.
    if (const std::optional<TKnownCsvMap> known = FindKnownCsvMap(file))
        FCsvParams = std::make_shared<TCsvParamRec>(known->Params);
    EditFieldMap();
}

// Nothing happens unless the field names an existing file; the dialog starts from the current map,
// or from a default record when there is none.
void TMainImportWin5::EditFieldMap() {
    const QString file = edtCsvFile->text().trimmed();
    if (!QFileInfo(file).isFile())
        return;
    TFieldMapForm form(this);
    form.SetLastMapFolder(FCsvMapFolder);
    form.SetParams(file, FCsvParams ? *FCsvParams : TCsvParamRec());
    const bool accepted = form.exec() == QDialog::Accepted;
    // The map folder is kept whether or not the dialog was accepted.
    FCsvMapFolder = form.LastMapFolder();
    if (!accepted) {
        // The text is restored only when OpenCsvFile stored one, and isNull tells that apart from
        // a stored empty text; clearing it makes the restore happen once.
        if (!FCsvFieldTextStore.isNull()) {
            edtCsvFile->setText(FCsvFieldTextStore);
            FCsvFieldTextStore = QString();
        }
        UpdateButtons();
        return;
    }
    // On accept the stored text is dropped, the new map replaces the old one, and the file is
    // loaded with it.
    FCsvFieldTextStore = QString();
    FCsvParams = std::make_shared<TCsvParamRec>(form.GetParams());
    LoadPageFile(spCsv);
}

// Paths chosen in Settings apply only to spKdbx and spKdb. Other pages, and blank choices, fall
// back to the kind's DefaultLibrary function, or to empty when the kind has none.
QString TMainImportWin5::ReaderLibrary(TSourcePage page) const {
    const QString& chosen = page == spKdbx ? FKeePass2ExePath : page == spKdb ? FKeePassLibPath : QString();
    if (!chosen.isEmpty())
        return chosen;
    // Looked up at each load, so a library installed or moved meanwhile is found.
    const TSourceKind* kind = SourceKindOfPage(page);
    return kind && kind->DefaultLibrary ? kind->DefaultLibrary() : QString();
}

} // namespace Import
