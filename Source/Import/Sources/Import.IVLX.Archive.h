#pragma once
// The zip archive of an iVLX export, opened for reading. Entries may carry
// traditional PKWARE encryption; all of them share one password, which is
// tried as UTF-8 and then in the Windows code page of the user's language.

#include "Oxa.Wipe.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

struct zip;

namespace Import {

class TiVLXArchive {
public:
    TiVLXArchive() = default;
    ~TiVLXArchive();
    TiVLXArchive(const TiVLXArchive&) = delete;
    TiVLXArchive& operator=(const TiVLXArchive&) = delete;

    // Opens the archive; false with a message naming the file when it is not
    // a readable ZIP archive.
    bool Open(const QString& path, QString& error);
    bool IsOpen() const { return FZip != nullptr; }
    void Close();

    // The password given by the user; the bytes that open the entries are
    // found on the first read of an encrypted entry.
    void SetPassword(const QString& password);

    // The entry's index, or -1. `ignoreCase` compares names without case.
    std::int64_t Locate(const QString& name, bool ignoreCase) const;
    // Reads the whole entry when its size is at most maxSize; false with a
    // message otherwise (too large, wrong password, damaged data).
    bool Read(std::int64_t index, std::int64_t maxSize, Oxa::WipedBytes& content, QString& error);

private:
    // rrPassword: the password bytes do not open the entry (or, rarely, its
    // data is damaged: traditional encryption checks only one byte of them).
    enum TReadResult { rrOk, rrPassword, rrFailed };
    TReadResult ReadWith(std::int64_t index, std::uint64_t size, const QByteArray* password,
                         QByteArray& content, QString& error) const;

    zip* FZip = nullptr;
    QString FPath;
    QString FPassword;
    Oxa::WipedBytes FWorking;
    bool FFound = false;
};

} // namespace Import
