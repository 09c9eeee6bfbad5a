#include "VLX.FileStreamEx.h"

#include "VLX.Classes.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace VLX {

namespace {

constexpr std::uint32_t AccessMask = 0x0003;
constexpr std::uint32_t CreateMask = 0xFF00;

int OpenFlags(std::uint32_t mode, bool create) {
    int flags = O_CLOEXEC;
    if (create)
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    else if ((mode & AccessMask) == fmOpenWrite)
        flags |= O_WRONLY;
    else if ((mode & AccessMask) == fmOpenReadWrite)
        flags |= O_RDWR;
    else
        flags |= O_RDONLY;
    if (mode & fmWriteThrough)
        flags |= O_SYNC;
    return flags;
}

QIODevice::OpenMode QtOpenMode(int flags) {
    switch (flags & O_ACCMODE) {
    case O_WRONLY:
        return QIODevice::WriteOnly;
    case O_RDWR:
        return QIODevice::ReadWrite;
    default:
        return QIODevice::ReadOnly;
    }
}

int OpenHandle(const QByteArray& path, int flags) {
    int handle;
    do
        handle = ::open(path.constData(), flags, 0666);
    while (handle < 0 && errno == EINTR);
    return handle;
}

} // namespace

TFileStreamEx::TFileStreamEx(const QString& fileName, std::uint32_t mode) : FFileName(fileName) {
    const bool create = (mode & CreateMask) == CreateMask;
    const int flags = OpenFlags(mode, create);
    const QByteArray path = QFile::encodeName(fileName);
    int handle = -1;
    if (!create && (mode & fmKeepTimes)) {
        // Not updating the access time needs ownership of the file; without
        // it the file is opened the plain way.
        handle = OpenHandle(path, flags | O_NOATIME);
        if (handle < 0 && errno == EPERM)
            handle = OpenHandle(path, flags);
    } else {
        handle = OpenHandle(path, flags);
    }
    if (handle < 0)
        throw EVlxError(
            (create ? QStringLiteral("Cannot create file %1") : QStringLiteral("Cannot open file %1"))
                .arg(fileName));
    struct stat status {};
    FKeepTimes = !create && (mode & fmKeepTimes) && ::fstat(handle, &status) == 0;
    if (FKeepTimes) {
        FTimes[0] = status.st_atim;
        FTimes[1] = status.st_mtim;
    }
    FRemote = (mode & (fmWriteThrough | fmUnbuffered)) != 0;
    QFile::open(handle, QtOpenMode(flags), QFileDevice::AutoCloseHandle);
}

TFileStreamEx::~TFileStreamEx() {
    if (!isOpen())
        return;
    flush();
    if (FKeepTimes)
        ::futimens(handle(), FTimes);
    close();
}

} // namespace VLX
