// Locating and binding the single-sign-on client's API library.

#include "Sentiq.API.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace Sentiq {

const QString SentiqApiFileName = QStringLiteral("libsentiqapi.so");

namespace {

const QString LocationSection = QStringLiteral("Sentiq SSO Client");
const QString LocationFile = QStringLiteral("oxa/sentiq-sso-client.conf");

template <typename F> bool Resolve(QLibrary& library, F& function, const char* name) {
    function = reinterpret_cast<F>(library.resolve(name));
    return function != nullptr;
}

} // namespace

TSentiqApi::~TSentiqApi() {
    if (Library && Library->isLoaded())
        Library->unload();
}

QStringList SentiqApiLocationFiles(const QString& userConfigRoot) {
    const QString userRoot = userConfigRoot.isEmpty()
                                 ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                 : userConfigRoot;
    return {QStringLiteral("/etc/") + LocationFile, userRoot + u'/' + LocationFile};
}

QString LocateSentiqApi(const QStringList& locationFiles) {
    QString path;
    for (const QString& file : locationFiles) {
        if (!QFileInfo(file).isFile())
            continue;
        QSettings settings(file, QSettings::IniFormat);
        settings.beginGroup(LocationSection);
        if (const QString value = settings.value(QStringLiteral("api")).toString().trimmed();
            !value.isEmpty())
            path = value;
    }
    return path;
}

std::unique_ptr<TSentiqApi> BindSentiqApi(const QString& path, QString& error) {
    error.clear();
    // Only the library of that name, by its full path, whatever else a location file names.
    const QFileInfo file(path);
    if (!file.isAbsolute() || file.fileName().compare(SentiqApiFileName, Qt::CaseInsensitive) != 0) {
        error = QStringLiteral("SENTIQ: %1 failed to load").arg(SentiqApiFileName);
        return nullptr;
    }
    auto api = std::make_unique<TSentiqApi>();
    api->Library = std::make_unique<QLibrary>(file.filePath());
    // The certificate request is bound like the others: without it the library
    // cannot sign anybody in, so it is no single-sign-on client at all.
    const bool bound = api->Library->load() && Resolve(*api->Library, api->GetStatus, "sentiqGetStatus") &&
                       Resolve(*api->Library, api->StatusChanged, "sentiqStatusChanged") &&
                       Resolve(*api->Library, api->RequestAuthCertificate, "sentiqRequestAuthCertificate") &&
                       Resolve(*api->Library, api->GetCertificate, "sentiqGetCertificate") &&
                       Resolve(*api->Library, api->FreeMemory, "sentiqFreeMemory") &&
                       Resolve(*api->Library, api->SetLoggingCallback, "sentiqSetLoggingCallback");
    if (!bound) {
        error = QStringLiteral("SENTIQ: %1 failed to import functions").arg(SentiqApiFileName);
        return nullptr; // the destructor releases the library
    }
    return api;
}

} // namespace Sentiq
