#pragma once
// The choices the main window keeps between runs, and where they are kept:
// the user's file in the user's config folder, else the file beside the program.

#include "Import.Session.h"
#include "IniFile.h"
#include "VLX.RESTsend.Tls.h"

#include <QString>

#include <cstdint>

namespace Import {

struct TSettingsFiles {
    QString UserPath;     // folder of the user's file
    QString UserFilename; // <config>/<name>/<name>.cfg: read first, always written
    QString MainFilename; // the program path with ".cfg": read when the user file is missing

    // The files of a program in exeDir called exePureName, under configRoot
    // (the user's config folder).
    static TSettingsFiles For(const QString& configRoot, const QString& exeDir, const QString& exePureName);
    // The file read: the user's when it exists, else the main one.
    QString ReadFilename() const;
};

struct TMainSettings {
    // Member numbers of the import method as stored.
    static constexpr int DefaultImportMethod = 2;
    static constexpr int IgnoredImportMethod = 1;
    static constexpr int ImportMethodCount = 4;
    static constexpr int PageCount = 8;

    QString URL;
    QString Domain = QStringLiteral("System");
    QString Username;
    std::uint32_t KeyboardLayout = 0;
    int ActivePage = 0;
    int ImportMethod = DefaultImportMethod;
    QString KeePass2ExePath;
    QString KeePassLibPath;
    QString KdbxFolder, KdbFolder, XmlFolder;
    QString LastPassCsvFolder;
    QString PasswordIteration = QStringLiteral("100100");
    QString OnePuxFolder;
    QString CsvFolder;
    bool UpdateAccounts = false;
    bool SecretAccounts = false;
    // Connections that send records at once (1 to TImportSettings::MaxConnections).
    int Connections = TImportSettings::DefaultConnections;
    // Server certificates the user trusted for good: "host:port" -> SHA-256 digests.
    VLX::TVlxCertificatePins TrustedCertificates;

    // Missing starting folders become exeDir.
    void Read(const TIniFile& ini, const QString& exeDir);
    // Starting folders that are exeDir or lie above it are left out (exePath
    // is the program file); other keys of the file stay as they are.
    void Write(TIniFile& ini, const QString& exePath) const;
};

} // namespace Import
