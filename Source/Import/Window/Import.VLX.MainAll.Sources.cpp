// Loading the file of a source page into the preview.

#include "Import.VLX.MainAll.h"

#include "CommonLoader.h"
#include "Import.CSV.LastPassFiles.h"
#include "Import.Dlg.KPLoading.h"
#include "Import.Session.h"
#include "Import.Sources.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace Import {

bool TMainImportWin5::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick)
        for (const TSourcePage page : {spKdbx, spKdb, spXml, spOnePassword})
            if (watched == FileEdit(page))
                LoadPageFile(page);
    return QWidget::eventFilter(watched, event);
}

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
    const QString file = QFileDialog::getOpenFileName(this, QString(), folder, kind ? kind->FileFilter : QString());
    if (file.isEmpty())
        return;
    FileEdit(page)->setText(file);
    folder = QFileInfo(file).absolutePath();
    if (load)
        LoadPageFile(page);
}

void TMainImportWin5::LoadPageFile(TSourcePage page) {
    const TSourceKind* kind = SourceKindOfPage(page);
    const QString file = FileEdit(page)->text().trimmed();
    if (!kind || file.isEmpty())
        return;
    TSourceOpening opening;
    opening.Filename = file;
    opening.Library = ReaderLibrary(page);
    // What the page itself asks for.
    if (page == spLastPass) {
        opening.Secret = edtLastPassKey->text();
        opening.Iterations = LastPassIterations(edtPasswordIterations->text());
    } else if (page == spIvlx) {
        opening.Secret = edtIvlxPassword->text();
    }
    std::unique_ptr<TCommonLoader> loader = FSession->Load(*kind, opening);
    XmlLoadingStatus->Stop(!loader);
    // A source that could not be read leaves an empty preview, not a partial one.
    ReplaceLoader(loader ? std::move(loader) : std::make_unique<TCommonLoader>(QString()));
}

QString TMainImportWin5::ReaderLibrary(TSourcePage page) const {
    if (page == spKdbx)
        return FKeePass2ExePath;
    if (page == spKdb)
        return FKeePassLibPath;
    return QString();
}

} // namespace Import
