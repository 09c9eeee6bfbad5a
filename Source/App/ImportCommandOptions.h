#pragma once
// The command line of vlx-import.

#include "Import.Sources.h"
#include "ImportMethod.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace ImportCommand {

// Where a secret comes from: never from an argument.
struct TSecretSource {
    enum TKind { None, Stdin, Environment } Kind = None;
    QString Variable;
};

enum TReportFormat { rfText, rfJson };

struct TOptions {
    bool Help = false;
    // The registered kind of the source file.
    const Import::TSourceKind* Source = nullptr;
    QString SourceFile;
    QString KeyFile;
    // Reader libraries given on the command line, by source kind id.
    std::map<QString, QString> Libraries;
    // Key derivation rounds of an encrypted export; 0: the kind's default.
    int Iterations = 0;
    // CSV: the field map file (none: the ready-made map of the file's header row),
    // tags added to every record, notes into secret notes.
    QString MapFile;
    QString ExtraTags;
    bool SecretAccounts = false;
    TSecretSource SourcePassword;
    QString Server;
    QString Domain = QStringLiteral("SYSTEM");
    QString User;
    TSecretSource Password;
    TSecretSource AccessCode;
    QString Totp;
    // Sign in with the single-sign-on client's certificate first; the password
    // is then needed only for a fallback.
    bool Sso = false;
    std::optional<Import::TImportMethod> Method;
    QString TargetName;
    qint32 TargetId = 0;
    bool Update = false;
    // Unset: the stamp the engine makes; empty: no stamp.
    std::optional<QString> Stamp;
    QStringList Folders;
    bool DryRun = false;
    bool List = false;
    bool ShowSecrets = false;
    bool Resume = false;
    // Connections that send records at once.
    int Connections = 0; // 0: the default of the import settings
    // SHA-256 of the server certificate to accept, 32 bytes.
    QByteArray TrustFingerprint;
    QString CaFile;
    // An http:// server address is used only when this is given.
    bool AllowHttp = false;
    TReportFormat Report = rfText;
    // Removing an import instead: the stamp whose records go (--dry-run lists them,
    // --yes deletes), the Safe Boxes and groups left empty, the purge; or the stamps.
    std::optional<QString> RemoveStamp;
    bool ListStamps = false;
    bool Yes = false;
    bool RemoveEmpty = false;
    bool Purge = false;

    // Whether the command works on the server's records rather than a source file.
    bool Removes() const { return RemoveStamp || ListStamps; }
    // Whether the command talks to the server.
    bool Sends() const { return !List && !DryRun; }
    // Whether the command signs in (a removal's dry run reads the server).
    bool SignsIn() const { return Removes() || Sends(); }
};

// False with a one-line reason when the command line is not usable.
bool ParseCommandLine(const QStringList& arguments, TOptions& options, QString& error);
QString HelpText();

} // namespace ImportCommand
