#pragma once
// Where the single-sign-on client's API library is installed, and its six
// functions bound from it. The location is the value "api" of the section
// [Sentiq SSO Client] in /etc/oxa/sentiq-sso-client.conf, which the same file in
// the user's config folder overrides.

#include "sentiqapi.h"

#include <QLibrary>
#include <QString>
#include <QStringList>

#include <memory>

namespace Sentiq {

// The location files, machine-wide first, then the one in the user's config
// folder (empty: the platform's).
QStringList SentiqApiLocationFiles(const QString& userConfigRoot = QString());
// The configured path of the library; empty when no file names one.
QString LocateSentiqApi(const QStringList& locationFiles = SentiqApiLocationFiles());

// The library's file name; a configured path that names another file is refused.
extern const QString SentiqApiFileName;

struct TSentiqApi {
    std::unique_ptr<QLibrary> Library;
    decltype(&sentiqGetStatus) GetStatus = nullptr;
    decltype(&sentiqStatusChanged) StatusChanged = nullptr;
    decltype(&sentiqRequestAuthCertificate) RequestAuthCertificate = nullptr;
    decltype(&sentiqGetCertificate) GetCertificate = nullptr;
    decltype(&sentiqFreeMemory) FreeMemory = nullptr;
    decltype(&sentiqSetLoggingCallback) SetLoggingCallback = nullptr;
    ~TSentiqApi();
};

// Loads the library at path and binds its functions. Null with the reason in
// error when the path names another file, the library does not load or an entry
// point is missing (the library is then released).
std::unique_ptr<TSentiqApi> BindSentiqApi(const QString& path, QString& error);

} // namespace Sentiq
