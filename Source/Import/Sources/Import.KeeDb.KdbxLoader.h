#pragma once
// Reads a KDBX database through the KDBX reader library (libkdbx.so), which
// decrypts it and hands it back as KeePass 2 XML. The library is loaded for the
// call and unloaded again. The key derivation is the slow part (a second or more
// by design), so the groups pass decrypts the database once and keeps the XML, in
// wiped memory, for the entries pass that follows.

#include "Import.KeeDb.XmlLoader.h"

#include <mutex>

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
    // Reads the XML the groups pass kept, and drops it; without one (no groups pass
    // before it, or a second entries pass) the database is decrypted again.
    bool Load(QThread* thread) override;

    // May be called from any thread. Stops the key derivation under way (AES-KDF at
    // once, Argon2 only when it ends, as the library cannot interrupt it), makes the
    // pass under way and every later one fail without a message, and wipes the XML
    // kept for the entries pass. A canceled loader stays canceled.
    void Cancel() override;
    bool Canceled() const;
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
    // The XML kept between the passes; only touched under FHeldLock.
    void HoldXml(Oxa::WipedLargeBytes xml);
    Oxa::WipedLargeBytes TakeHeldXml();

    QString FDllFilename;
    QString FKeePassExe;
    QString FPassword;
    QString FKeyFilename;
    // Non-zero once canceled; the library reads it during the key derivation, so it is
    // a plain int that both sides access atomically.
    mutable int FCancel = 0;
    std::mutex FHeldLock;
    Oxa::WipedLargeBytes FHeldXml;
};

// The message shown for an error text of the library: the exception kind and the
// stack trace dropped, a wrong key named plainly.
QString KdbxErrorMessage(QString errorText);

} // namespace Import
