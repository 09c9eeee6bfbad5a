#pragma once
// The choices the main window keeps between runs, and where they are kept:
// the user's file in the user's config folder, else the file beside the program.

#include "Import.Csv.Files.h"
#include "Import.Session.h"
#include "IniFile.h"
#include "VLX.RESTsend.Tls.h"

#include <QString>

#include <cstdint>
#include <optional>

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
    // The window's size when it last closed; 0: the built-in size.
    int WindowWidth = 0, WindowHeight = 0;
    int ImportMethod = DefaultImportMethod;
    // Reader libraries the user chose: empty for the default, and read as empty
    // when the file is gone.
    QString KeePass2ExePath;
    QString KeePassLibPath;
    QString KdbxFolder, KdbFolder, XmlFolder;
    QString LastPassCsvFolder;
    QString PasswordIteration = QStringLiteral("100100");
    QString OnePuxFolder;
    QString CsvFolder;
    bool UpdateAccounts = false;
    bool SecretAccounts = false;
    // The field map last used on the CSV page; none when no column was ever mapped.
    std::optional<TCsvParamRec> CsvMap;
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
