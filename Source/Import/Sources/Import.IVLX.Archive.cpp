#include "Import.IVLX.Archive.h"

#include "Oxa.AnsiCodePage.h"

#include <QFile>

#include <zip.h>

#include <algorithm>

namespace Import {

namespace {

QString ZipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

bool IsAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Codes that a wrong password causes once past the one-byte check of the
// encryption header: the decrypted data does not inflate or fails its CRC.
bool LooksLikeWrongPassword(int code) {
    return code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_CRC || code == ZIP_ER_ZLIB ||
           code == ZIP_ER_COMPRESSED_DATA;
}

} // namespace

TiVLXArchive::~TiVLXArchive() {
    Close();
    Oxa::WipeString(FPassword);
}

bool TiVLXArchive::Open(const QString& path, QString& error) {
    Close();
    int code = 0;
    FZip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!FZip) {
        error =
            code == ZIP_ER_NOZIP
                ? QStringLiteral("\"%1\" is not an iVLX file: it is not a ZIP archive.").arg(path)
                : QStringLiteral("Cannot open \"%1\" as a ZIP archive: %2.").arg(path, ZipErrorText(code));
        return false;
    }
    FPath = path;
    return true;
}

void TiVLXArchive::Close() {
    if (FZip)
        zip_discard(FZip);
    FZip = nullptr;
}

void TiVLXArchive::SetPassword(const QString& password) {
    Oxa::WipeString(FPassword);
    FPassword = password;
    Oxa::WipeByteArray(FWorking.Bytes());
    FFound = false;
}

std::int64_t TiVLXArchive::Locate(const QString& name, bool ignoreCase) const {
    if (!FZip)
        return -1;
    return zip_name_locate(FZip, name.toUtf8().constData(), ignoreCase ? ZIP_FL_NOCASE : 0);
}

TiVLXArchive::TReadResult TiVLXArchive::ReadWith(std::int64_t index, std::uint64_t size,
                                                 const QByteArray* password, QByteArray& content,
                                                 QString& error) const {
    zip_file_t* file =
        zip_fopen_index_encrypted(FZip, zip_uint64_t(index), 0, password ? password->constData() : nullptr);
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(FZip));
        zip_error_clear(FZip);
        error = code == ZIP_ER_WRONGPASSWD ? QString() : ZipErrorText(code);
        return code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD ? rrPassword : rrFailed;
    }
    content.resize(qsizetype(size));
    zip_uint64_t done = 0;
    zip_int64_t read = 0;
    while (done < size && (read = zip_fread(file, content.data() + done, size - done)) > 0)
        done += zip_uint64_t(read);
    // One more read meets the end of the entry, where its CRC is checked; data
    // beyond the stated size means the directory lies.
    char extra = 0;
    if (read >= 0 && done == size)
        read = zip_fread(file, &extra, 1);
    const int code = read < 0 ? zip_error_code_zip(zip_file_get_error(file)) : 0;
    zip_fclose(file);
    if (read == 0 && done == size)
        return rrOk;
    Oxa::WipeByteArray(content);
    if (read > 0 || done != size) {
        error = QStringLiteral("the entry is longer or shorter than the archive says");
        return rrFailed;
    }
    error = ZipErrorText(code);
    return password && LooksLikeWrongPassword(code) ? rrPassword : rrFailed;
}

bool TiVLXArchive::Read(std::int64_t index, std::int64_t maxSize, Oxa::WipedBytes& content, QString& error) {
    const QString name = QString::fromUtf8(zip_get_name(FZip, zip_uint64_t(index), 0));
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(FZip, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        error = QStringLiteral("Cannot read \"%1\" in \"%2\".").arg(name, FPath);
        return false;
    }
    // Checked before anything is read: the stated size is what the entry unpacks to.
    if (stat.size > std::uint64_t(maxSize)) {
        error = QStringLiteral("\"%1\" in \"%2\" is too large (%3 bytes, at most %4 are read).")
                    .arg(name, FPath)
                    .arg(stat.size)
                    .arg(maxSize);
        return false;
    }
    const bool encrypted = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
    // Refused here, not by opening: the ZIP library leaks an entry it fails to open this way.
    if ((encrypted && !zip_encryption_method_supported(stat.encryption_method, 0)) ||
        ((stat.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(stat.comp_method, 0))) {
        error = QStringLiteral("\"%1\" in \"%2\" is packed or encrypted in a way that cannot be read.")
                    .arg(name, FPath);
        return false;
    }
    QString reason;
    TReadResult result = rrFailed;
    if (!encrypted) {
        result = ReadWith(index, stat.size, nullptr, content.Bytes(), reason);
    } else if (FPassword.isEmpty()) {
        error = QStringLiteral("\"%1\" is protected by a password: enter the file password.").arg(FPath);
        return false;
    } else if (FFound) {
        result = ReadWith(index, stat.size, &FWorking.Bytes(), content.Bytes(), reason);
    } else {
        Oxa::WipedBytes utf8(FPassword.toUtf8());
        result = ReadWith(index, stat.size, &utf8.Bytes(), content.Bytes(), reason);
        if (result == rrOk) {
            std::swap(FWorking.Bytes(), utf8.Bytes());
        } else if (result == rrPassword && !IsAscii(FPassword)) {
            // Archives made on Windows carry the password in the ANSI code page.
            Oxa::WipedBytes ansi;
            if (Oxa::EncodeToCodePage(FPassword, Oxa::SystemAnsiCodePage(), ansi.Bytes())) {
                result = ReadWith(index, stat.size, &ansi.Bytes(), content.Bytes(), reason);
                if (result == rrOk)
                    std::swap(FWorking.Bytes(), ansi.Bytes());
            }
        }
        FFound = result == rrOk;
    }
    if (result == rrOk)
        return true;
    // An empty reason: the password check of the entry failed, which is
    // what a wrong password does.
    if (result == rrPassword && reason.isEmpty())
        error = QStringLiteral("Wrong file password for \"%1\".").arg(FPath);
    else if (result == rrPassword)
        error = QStringLiteral("Wrong file password for \"%1\", or the archive is damaged (%2).")
                    .arg(FPath, reason);
    else
        error = QStringLiteral("Cannot read \"%1\" in \"%2\": the archive is damaged (%3).")
                    .arg(name, FPath, reason);
    return false;
}

} // namespace Import
