#pragma once
// A file stream over an operating-system handle, opened with a mode word that
// carries access, create, write-through and keep-times bits.
//
// Sharing bits (4-7) have no counterpart here: POSIX files are never locked
// against other openers, so they are accepted and ignored. The unbuffered bit
// (17) only marks the stream as remote: unaligned direct I/O is not possible
// through a general stream. The encryption bit (20) has no per-file meaning on
// Linux file systems and is ignored.

#include <QFile>
#include <QString>

#include <cstdint>
#include <ctime>
#include <sys/stat.h>

namespace VLX {

enum TFileStreamMode : std::uint32_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
    fmWriteThrough = 0x10000,
    fmUnbuffered = 0x20000,
    fmKeepTimes = 0x40000,
    fmEncrypted = 0x100000,
};

class TFileStreamEx : public QFile {
public:
    // Throws EVlxError "Cannot create file %s" / "Cannot open file %s".
    TFileStreamEx(const QString& fileName, std::uint32_t mode);
    ~TFileStreamEx() override;

    const QString& FileName() const { return FFileName; }
    bool Remote() const { return FRemote; }
    int BytesPerSector() const { return FBytesPerSector; }

private:
    // Kept here: a QFile opened on a handle has no name.
    QString FFileName;
    bool FRemote = false;
    int FBytesPerSector = 512;
    bool FKeepTimes = false;
    struct timespec FTimes[2] = {};
};

} // namespace VLX
