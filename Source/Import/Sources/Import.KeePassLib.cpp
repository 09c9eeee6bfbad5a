#include "Import.KeePassLib.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

namespace Import {

QString FindKeePassFile(bool forProgram) {
    const QString wanted = forProgram ? QStringLiteral("libkdbx.so") : QStringLiteral("libkeepass1.so");
    QStringList folders;
    // Without an application object the program's folder is unknown.
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
    folders << QStringLiteral(VLX_INSTALL_LIBDIR);
    for (const QString& folder : folders) {
        const QString path = folder + u'/' + wanted;
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

} // namespace Import
