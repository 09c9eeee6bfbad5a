#pragma once
// Reads a KeePass 1 database (KDB) through the KDB reader library
// (libkeepass1.so). Each pass opens the database anew with the master key.

#include "Import.KeeDb.KeePassLoader.h"
#include "Import.KeeDb.Record.h"

namespace Import {

class TKdbSession;

// A KDB entry: a KeePass record in every respect.
class TKdbImportedRecord : public TKeePassImportedRecord {
public:
    using TKeePassImportedRecord::TKeePassImportedRecord;
    std::unique_ptr<TImportedRecord> Clone(int index) const override;

private:
    TKdbImportedRecord(const TKdbImportedRecord& source, int index) : TKeePassImportedRecord(source, index) {}
};

class TKdbLoader : public TKeePassLoader {
public:
    // An empty library path means the default location (FindKeePassFile). The key
    // file is optional; with one, an empty password means the key has no password part.
    TKdbLoader(const QString& dllFilename, const QString& password, const QString& dbFilename,
               const QString& keyFilename = QString());
    ~TKdbLoader() override;

    // Groups pass: the group tree becomes the folder tree.
    bool LoadTree() override;
    // Counting pass: a placeholder per entry in its group's folder.
    bool EnumEntries() override;
    // Entries pass: the entries of the allowed folders become records.
    bool Load(QThread* thread) override;
    QString GetPassword() const override { return FPassword; }
    void SetPassword(const QString& value) override;

    const QString& DllFilename() const { return FDllFilename; }
    const QString& DBFilename() const { return Filename(); }
    const QString& KeyFilename() const { return FKeyFilename; }
    void SetKeyFilename(const QString& value) { FKeyFilename = value; }
    // The Windows code page the password is tried in when its UTF-8 form fails;
    // that of the system locale unless set.
    int AnsiCodePage() const { return FAnsiCodePage; }
    void SetAnsiCodePage(int value) { FAnsiCodePage = value; }

private:
    // Binds the library and opens the database with the key for one pass; null after
    // showing why.
    std::unique_ptr<TKdbSession> OpenDatabase();

    QString FDllFilename;
    QString FPassword;
    QString FKeyFilename;
    int FAnsiCodePage;
};

} // namespace Import
