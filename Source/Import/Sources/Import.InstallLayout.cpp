#include "Import.InstallLayout.h"

#include <QCoreApplication>
#include <QDir>

namespace Import {

QStringList InstalledFolders(TInstalledPart part) {
    // The layout is relative to the bin folder first, so that an unpacked or relocated
    // install finds its own files before those of another install at the build-time prefix.
    const char* fromBin = part == ipReaderLibraries ? VLX_LIBDIR_FROM_BIN : VLX_DATADIR_FROM_BIN;
    const char* absolute = part == ipReaderLibraries ? VLX_INSTALL_LIBDIR : VLX_INSTALL_DATADIR;
    QStringList folders;
    // Without an application object the program's folder is unknown.
    if (QCoreApplication::instance()) {
        const QString bin = QCoreApplication::applicationDirPath();
        folders << bin << QDir::cleanPath(bin + u'/' + QString::fromUtf8(fromBin));
    }
    folders << QString::fromUtf8(absolute);
    folders.removeDuplicates();
    return folders;
}

} // namespace Import
