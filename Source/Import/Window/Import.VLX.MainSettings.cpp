#include "Import.VLX.MainSettings.h"

#include <QFileInfo>

#include <algorithm>

namespace Import {

namespace {

const QString SecVaultik = QStringLiteral("Vaultik");
const QString SecKeePass = QStringLiteral("KeePass");
const QString SecLastPass = QStringLiteral("LastPass");
const QString SecOnePassword = QStringLiteral("1Password");
const QString SecCsv = QStringLiteral("VLX Csv Map");
const QString SecTrusted = QStringLiteral("Trusted Certificates");

// SHA-256 digests in hex, comma-separated.
QString PinsText(const QSet<QByteArray>& digests) {
    QStringList texts;
    for (const QByteArray& digest : digests)
        texts << QString::fromLatin1(digest.toHex());
    texts.sort();
    return texts.join(u',');
}

QSet<QByteArray> PinsFromText(const QString& text) {
    QSet<QByteArray> digests;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        const QByteArray digest = QByteArray::fromHex(part.trimmed().toLatin1());
        if (digest.size() == 32)
            digests.insert(digest);
    }
    return digests;
}

// A starting folder that the program path begins with is the default and not kept.
void WriteFolder(TIniFile& ini, const QString& section, const QString& key, const QString& folder,
                 const QString& exePath) {
    if (folder.isEmpty() || exePath.startsWith(folder, Qt::CaseInsensitive))
        ini.DeleteKey(section, key);
    else
        ini.WriteString(section, key, folder);
}

// A library path that no longer leads to a file is dropped: the one found by
// default is used instead of failing every load.
QString ExistingFile(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

// Only a path the user chose is kept; an empty one leaves the key out.
void WriteChosenPath(TIniFile& ini, const QString& section, const QString& key, const QString& path) {
    if (path.isEmpty())
        ini.DeleteKey(section, key);
    else
        ini.WriteString(section, key, path);
}

} // namespace

TSettingsFiles TSettingsFiles::For(const QString& configRoot, const QString& exeDir,
                                   const QString& exePureName) {
    TSettingsFiles files;
    files.UserPath = configRoot + u'/' + exePureName;
    files.UserFilename = files.UserPath + u'/' + exePureName + QStringLiteral(".cfg");
    files.MainFilename = exeDir + exePureName + QStringLiteral(".cfg");
    return files;
}

QString TSettingsFiles::ReadFilename() const {
    return QFileInfo::exists(UserFilename) ? UserFilename : MainFilename;
}

void TMainSettings::Read(const TIniFile& ini, const QString& exeDir) {
    URL = ini.ReadString(SecVaultik, QStringLiteral("URL"),
                         ini.ReadString(SecVaultik, QStringLiteral("Login URL"), QString()));
    Domain = ini.ReadString(SecVaultik, QStringLiteral("Domain"), QStringLiteral("System"));
    Username = ini.ReadString(SecVaultik, QStringLiteral("Username"), QString());
    bool ok = false;
    KeyboardLayout = ini.ReadString(SecVaultik, QStringLiteral("Keyboard Layout"), QString()).toUInt(&ok, 16);
    if (!ok)
        KeyboardLayout = 0;
    ActivePage = ini.ReadInteger(SecVaultik, QStringLiteral("Active Page"), 0);
    if (ActivePage < 0 || ActivePage >= PageCount)
        ActivePage = 0;
    WindowWidth = std::max(0, ini.ReadInteger(SecVaultik, QStringLiteral("Window Width"), 0));
    WindowHeight = std::max(0, ini.ReadInteger(SecVaultik, QStringLiteral("Window Height"), 0));
    Connections = std::clamp(
        ini.ReadInteger(SecVaultik, QStringLiteral("Connections"), TImportSettings::DefaultConnections), 1,
        TImportSettings::MaxConnections);
    const int method = ini.ReadInteger(SecVaultik, QStringLiteral("Import Method"), DefaultImportMethod);
    ImportMethod = (method < 0 || method >= ImportMethodCount || method == IgnoredImportMethod)
                       ? DefaultImportMethod
                       : method;

    KeePass2ExePath = ExistingFile(ini.ReadString(SecKeePass, QStringLiteral("KeePass2Exe Path"), QString()));
    KeePassLibPath =
        ExistingFile(ini.ReadString(SecKeePass, QStringLiteral("KeePassLibC32 Path"), QString()));
    KdbxFolder = ini.ReadString(SecKeePass, QStringLiteral("Kdbx Folder"), exeDir);
    KdbFolder = ini.ReadString(SecKeePass, QStringLiteral("Kdb Folder"), exeDir);
    XmlFolder = ini.ReadString(SecKeePass, QStringLiteral("Xml Folder"), exeDir);
    LastPassCsvFolder = ini.ReadString(SecLastPass, QStringLiteral("LastPass CSV Folder"), exeDir);
    PasswordIteration =
        ini.ReadString(SecLastPass, QStringLiteral("Password Iteration"), QStringLiteral("100100"));
    OnePuxFolder = ini.ReadString(SecOnePassword, QStringLiteral("1PUX Folder"), exeDir);
    CsvFolder = ini.ReadString(SecCsv, QStringLiteral("CSV Folder"), exeDir);
    UpdateAccounts = ini.ReadBool(SecCsv, QStringLiteral("Update accounts"), false);
    SecretAccounts = ini.ReadBool(SecCsv, QStringLiteral("Secret Accounts"), false);
    TCsvParamRec map;
    ReadCsvMap(ini, map);
    CsvMap = map.HasAnyColumn() ? std::optional<TCsvParamRec>(map) : std::nullopt;
    TrustedCertificates.clear();
    for (const QString& address : ini.ReadSection(SecTrusted)) {
        const QSet<QByteArray> digests = PinsFromText(ini.ReadString(SecTrusted, address, QString()));
        if (!digests.isEmpty())
            TrustedCertificates[address.toLower()] = digests;
    }
}

void TMainSettings::Write(TIniFile& ini, const QString& exePath) const {
    if (!URL.isEmpty())
        ini.WriteString(SecVaultik, QStringLiteral("URL"), URL);
    ini.WriteString(SecVaultik, QStringLiteral("Domain"), Domain);
    ini.WriteString(SecVaultik, QStringLiteral("Username"), Username);
    ini.WriteString(SecVaultik, QStringLiteral("Keyboard Layout"),
                    QStringLiteral("%1").arg(KeyboardLayout, 8, 16, QLatin1Char('0')).toUpper());
    ini.WriteInteger(SecVaultik, QStringLiteral("Active Page"), ActivePage);
    ini.WriteInteger(SecVaultik, QStringLiteral("Import Method"), ImportMethod);
    if (WindowWidth > 0 && WindowHeight > 0) {
        ini.WriteInteger(SecVaultik, QStringLiteral("Window Width"), WindowWidth);
        ini.WriteInteger(SecVaultik, QStringLiteral("Window Height"), WindowHeight);
    }
    ini.WriteInteger(SecVaultik, QStringLiteral("Connections"), Connections);

    WriteChosenPath(ini, SecKeePass, QStringLiteral("KeePass2Exe Path"), KeePass2ExePath);
    WriteChosenPath(ini, SecKeePass, QStringLiteral("KeePassLibC32 Path"), KeePassLibPath);
    WriteFolder(ini, SecKeePass, QStringLiteral("Kdbx Folder"), KdbxFolder, exePath);
    WriteFolder(ini, SecKeePass, QStringLiteral("Kdb Folder"), KdbFolder, exePath);
    WriteFolder(ini, SecKeePass, QStringLiteral("Xml Folder"), XmlFolder, exePath);
    WriteFolder(ini, SecLastPass, QStringLiteral("LastPass CSV Folder"), LastPassCsvFolder, exePath);
    ini.WriteString(SecLastPass, QStringLiteral("Password Iteration"),
                    PasswordIteration.trimmed().isEmpty() ? QStringLiteral("100100") : PasswordIteration);
    WriteFolder(ini, SecOnePassword, QStringLiteral("1PUX Folder"), OnePuxFolder, exePath);
    WriteFolder(ini, SecCsv, QStringLiteral("CSV Folder"), CsvFolder, exePath);
    ini.WriteBool(SecCsv, QStringLiteral("Update accounts"), UpdateAccounts);
    ini.WriteBool(SecCsv, QStringLiteral("Secret Accounts"), SecretAccounts);
    if (CsvMap)
        WriteCsvMap(ini, *CsvMap);
    ini.EraseSection(SecTrusted);
    for (auto it = TrustedCertificates.cbegin(); it != TrustedCertificates.cend(); ++it)
        if (!it.value().isEmpty())
            ini.WriteString(SecTrusted, it.key(), PinsText(it.value()));
}

} // namespace Import
