// Loading the files of the KeePass pages.

#include "Import.VLX.MainAll.h"

#include "CommonLoader.h"
#include "Import.Dlg.KPLoading.h"
#include "Import.Session.h"
#include "Import.Sources.h"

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
    const TSourceKind* kind = SourceKindOfPage(page);
    QString& folder = page == spKdbx ? FKdbxFolder : FXmlFolder;
    const QString file = QFileDialog::getOpenFileName(this, QString(), folder, kind->FileFilter);
    if (file.isEmpty())
        return;
    (page == spKdbx ? edtKdbxFile : edtXmlFile)->setText(file);
    folder = QFileInfo(file).absolutePath();
    LoadKeePassFile(page);
}

void TMainImportWin5::LoadKeePassFile(TSourcePage page) {
    const QString file = (page == spKdbx ? edtKdbxFile : edtXmlFile)->text().trimmed();
    if (!file.isEmpty())
        LoadSourceFile(page, file);
}

QString TMainImportWin5::ReaderLibrary(TSourcePage page) const {
    if (page == spKdbx)
        return FKeePass2ExePath;
    if (page == spKdb)
        return FKeePassLibPath;
    return QString();
}

void TMainImportWin5::LoadSourceFile(TSourcePage page, const QString& filename) {
    const TSourceKind* kind = SourceKindOfPage(page);
    if (!kind)
        return;
    TSourceOpening opening;
    opening.Filename = filename;
    opening.Library = ReaderLibrary(page);
    std::unique_ptr<TCommonLoader> loader = FSession->Load(*kind, opening);
    XmlLoadingStatus->Stop(!loader);
    // A source that could not be read leaves an empty preview, not a partial one.
    ReplaceLoader(loader ? std::move(loader) : std::make_unique<TCommonLoader>(QString()));
}

} // namespace Import
