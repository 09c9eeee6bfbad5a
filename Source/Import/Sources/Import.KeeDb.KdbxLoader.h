#pragma once
// Reads a KDBX database through the KDBX reader library (libkdbx.so), which
// decrypts it and hands it back as KeePass 2 XML. The library is loaded for each
// pass and unloaded again, so the database is decrypted once per pass.

#include "Import.KeeDb.XmlLoader.h"

namespace Import {

class TKdbxLoader : public TXmlLoader {
public:
    // An empty library path means the default location (FindKeePassFile). The key
    // file is optional; an empty password with a key file means the key has no
    // password part.
    TKdbxLoader(const QString& dllFilename, const QString& keePassExe, const QString& password,
                const QString& dbFilename, const QString& keyFilename = QString());
    ~TKdbxLoader() override;

    bool LoadTree() override;
    bool Load(QThread* thread) override;
    QString GetPassword() const override { return FPassword; }
    void SetPassword(const QString& value) override;

    const QString& DllFilename() const { return FDllFilename; }
    const QString& KeePassExe() const { return FKeePassExe; }
    const QString& KeyFilename() const { return FKeyFilename; }
    void SetKeyFilename(const QString& value) { FKeyFilename = value; }
    const QString& DBFilename() const { return Filename(); }

private:
    // Decrypts the database into UTF-8 XML; false after showing the message.
    bool ReadDatabase(Oxa::WipedLargeBytes& xml);

    QString FDllFilename;
    QString FKeePassExe;
    QString FPassword;
    QString FKeyFilename;
};

// The message shown for an error text of the library: the exception kind and the
// stack trace dropped, a wrong key named plainly.
QString KdbxErrorMessage(QString errorText);

} // namespace Import
