#include "VLX.Uri.h"

#include "VLX.RESTsend.Escape.h"

namespace VLX {

namespace {

// An IPv6 host was parsed out of its brackets; it needs them back before a port.
QString HostForUrl(const QString& host) {
    return host.contains(u':') ? u'[' + host + u']' : host;
}

QString WithTrailingSlash(const QString& url) {
    return url.endsWith(u'/') ? url : url + u'/';
}

QString Number(int value) {
    return QString::number(value);
}

QString AgentQuery(const QString& configName, const QString& platform, const QString& stationName,
                   const QString& userName, const QDate& passwordDate) {
    return QStringLiteral("configName=%1&platform=%2&stationName=%3&userName=%4&passwordDate=%5")
        .arg(configName, platform, stationName, userName, passwordDate.toString(QStringLiteral("dd/MM/yy")));
}

} // namespace

QString TVlxUri::ParseURL(const QString& url, TVlxUrlParts& parts) {
    parts = TVlxUrlParts();
    QString rest = url;
    const qsizetype protocolEnd = rest.indexOf(QStringLiteral("://"));
    if (protocolEnd >= 0) {
        parts.Protocol = rest.left(protocolEnd);
        rest = rest.mid(protocolEnd + 3);
    }

    const qsizetype at = rest.indexOf(u'@');
    const qsizetype firstSlash = rest.indexOf(u'/');
    if (at >= 0 && (firstSlash < 0 || at < firstSlash)) {
        const QString credentials = rest.left(at);
        rest = rest.mid(at + 1);
        const qsizetype colon = credentials.indexOf(u':');
        if (colon >= 0) {
            parts.User = credentials.left(colon);
            parts.Password = credentials.mid(colon + 1);
        } else {
            parts.User = credentials;
        }
    }

    const qsizetype slash = rest.indexOf(u'/');
    const QString hostPart = slash >= 0 ? rest.left(slash) : rest;
    const QString remainder = slash >= 0 ? rest.mid(slash + 1) : QString();

    if (hostPart.startsWith(u'[')) {
        const qsizetype close = hostPart.indexOf(u']');
        parts.Host = close >= 0 ? hostPart.mid(1, close - 1) : hostPart.mid(1);
        if (close >= 0 && hostPart.mid(close + 1).startsWith(u':'))
            parts.Port = hostPart.mid(close + 2);
    } else {
        const qsizetype colon = hostPart.indexOf(u':');
        parts.Host = colon >= 0 ? hostPart.left(colon) : hostPart;
        if (colon >= 0)
            parts.Port = hostPart.mid(colon + 1);
    }

    const qsizetype question = remainder.indexOf(u'?');
    if (question >= 0) {
        parts.Path = u'/' + remainder.left(question);
        parts.Params = remainder.mid(question + 1);
    } else {
        parts.Path = u'/' + remainder;
    }
    if (parts.Host.isEmpty())
        parts.Host = QStringLiteral("localhost");
    return u'/' + remainder;
}

QString TVlxUri::PrepareURL(const QString& url, bool addProtocol, bool addPort, bool secure) {
    if (url.isEmpty())
        return QString();
    TVlxUrlParts parts;
    const QString fullPath = ParseURL(url, parts);
    // A given port keeps the protocol off: "host:8443" is taken as typed.
    if (parts.Protocol.isEmpty() && addProtocol && parts.Port.isEmpty())
        parts.Protocol = secure ? QStringLiteral("https") : QStringLiteral("http");
    if (parts.Port.isEmpty() && addPort)
        parts.Port = secure ? QStringLiteral("443") : QStringLiteral("80");

    QString result;
    if (!parts.Protocol.isEmpty())
        result = parts.Protocol + QStringLiteral("://");
    result += HostForUrl(parts.Host);
    if (!parts.Port.isEmpty())
        result += u':' + parts.Port;
    return WithTrailingSlash(result + fullPath);
}

QString TVlxUri::InvitedBaseURL(const QString& currentBaseURL, const QString& protocol, const QString& host,
                                const QString& port, const QString& pagePath) {
    if (protocol.isEmpty() || host.isEmpty())
        return currentBaseURL;
    QString result = protocol + QStringLiteral("://") + HostForUrl(host);
    if (!port.isEmpty())
        result += u':' + port;
    const qsizetype pageStart = pagePath.indexOf(QStringLiteral("/static/inituser.page"));
    if (pageStart > 0)
        result += pagePath.left(pageStart);
    return WithTrailingSlash(result);
}

QString TVlxUri::StatusPath() {
    return QStringLiteral("public/api/status");
}

QString TVlxUri::MessagesPath(TVlxLanguage language) {
    switch (language) {
    case TVlxLanguage::vlxlngCzech:
        return QStringLiteral("public/api/messages/cs");
    case TVlxLanguage::vlxlngGermany:
        return QStringLiteral("public/api/messages/de");
    case TVlxLanguage::vlxlngFrance:
        return QStringLiteral("public/api/messages/fr");
    case TVlxLanguage::vlxlngEnglish:
        break;
    }
    return QStringLiteral("public/api/messages/en");
}

QString TVlxUri::LoginPath() {
    return QStringLiteral("api/login");
}
QString TVlxUri::CertLoginPath() {
    return QStringLiteral("api/certlogin");
}
QString TVlxUri::LoginStatusPath() {
    return QStringLiteral("public/api/loginStatus");
}
QString TVlxUri::UserConfigPath() {
    return QStringLiteral("public/api/user/config");
}

QString TVlxUri::InvitedUserConfigPath(const QString& invitationCode) {
    return QStringLiteral("public/api?code=") + invitationCode;
}

QString TVlxUri::SecondFactorPath() {
    return QStringLiteral("api/user/secondfactor");
}
QString TVlxUri::SecondFactorRegPath() {
    return QStringLiteral("api/user/secondfactor-reg");
}

QString TVlxUri::SecondFactorQRPath(const QString& secretKeyUri) {
    return QStringLiteral("public/api/qr?url=") + secretKeyUri;
}

QString TVlxUri::NewAccessCodePath() {
    return QStringLiteral("api/user/accesscode/new");
}
QString TVlxUri::PasswordCheckPath() {
    return QStringLiteral("public/api/user/generate-password");
}

static QString GenerateTypeName(TGenerateType type) {
    return type == gtAccessCode ? QStringLiteral("accessCode") : QStringLiteral("login");
}

QString TVlxUri::GeneratePasswordPath(TGenerateType type) {
    return QStringLiteral("public/api/user/generate-password?type=") + GenerateTypeName(type);
}

QString TVlxUri::InvitedGeneratePasswordPath(const QString& invitationCode, TGenerateType type) {
    return QStringLiteral("public/api/user/generate-password?code=%1&type=%2")
        .arg(invitationCode, GenerateTypeName(type));
}

QString TVlxUri::InitUserPath(const QString& invitationQuery) {
    return QStringLiteral("public/api/inituser?") + invitationQuery;
}

QString TVlxUri::AboutPath() {
    return QStringLiteral("static/about.page");
}

QString TVlxUri::SafeBoxesPath(bool withRecordCounts) {
    return withRecordCounts ? QStringLiteral("safe/boxes?getRecordsCount=true")
                            : QStringLiteral("safe/boxes");
}

QString TVlxUri::GroupBoxesPath(int groupId, bool withRecordCounts) {
    if (groupId <= 0)
        return SafeBoxesPath(withRecordCounts);
    QString path = QStringLiteral("safe/boxes/%1/boxes").arg(groupId);
    if (withRecordCounts)
        path += QStringLiteral("?getRecordsCount=true");
    return path;
}

QString TVlxUri::BoxPath(int boxId) {
    return QStringLiteral("safe/boxes/") + Number(boxId);
}

QString TVlxUri::ReadBoxPath(int boxId) {
    return BoxPath(boxId) + QStringLiteral("?getExternalFilesPath=true");
}

QString TVlxUri::BoxRecordsPath(int boxId) {
    return BoxPath(boxId) + QStringLiteral("/records");
}

QString TVlxUri::BoxRecordsFileInfoPath(int boxId) {
    return BoxRecordsPath(boxId) + QStringLiteral("?fileInfo=true");
}

QString TVlxUri::BoxRecordsForceTagsPath(int boxId) {
    return BoxRecordsPath(boxId) + QStringLiteral("?forceCreateTags=true");
}

QString TVlxUri::ExternalFileParamsPath(int boxId) {
    return BoxPath(boxId) + QStringLiteral("/generateExternalFileParams");
}

QString TVlxUri::RecordPath(int recordId) {
    return QStringLiteral("safe/records/") + Number(recordId);
}

QString TVlxUri::RecordPasswordsPath(int recordId) {
    return RecordPath(recordId) + QStringLiteral("/passwords");
}

QString TVlxUri::RecordDownloadPath(int recordId) {
    return RecordPath(recordId) + QStringLiteral("/download/file");
}

QString TVlxUri::RecordUploadPath(int recordId) {
    return RecordPath(recordId) + QStringLiteral("/upload/file");
}

QString TVlxUri::FileSizeLimitPath() {
    return QStringLiteral("safe/fileSizeLimit");
}

QString TVlxUri::BoxTagsPath(int boxId) {
    return QStringLiteral("safe/tags?boxId=") + Number(boxId);
}

QString TVlxUri::DomainTagsPath(const QString& domain) {
    return QStringLiteral("safe/tags?domain=") + EscapePathSegment(domain);
}

QString TVlxUri::SearchPath(const QString& expression) {
    return QStringLiteral("safe/search/") + EscapePathSegment(expression);
}

QString TVlxUri::SearchIdsByNotePath(const QString& notePattern) {
    return QStringLiteral("safe/searchIdsByNote/") + EscapePathSegment(notePattern);
}

QString TVlxUri::DeletedPath() {
    return QStringLiteral("safe/deleted");
}

QString TVlxUri::WatchPath(int boxId, TWatchKind kind, bool withRecords) {
    static const char* const actions[] = {"enableChanges", "disableChanges", "enableAccesses",
                                          "disableAccesses"};
    QString path = QStringLiteral("safe/watch/%1/%2").arg(boxId).arg(QLatin1String(actions[kind]));
    if (withRecords)
        path += QStringLiteral("All");
    return path;
}

QString TVlxUri::AgentConfigsPath() {
    return QStringLiteral("private/api/agentConfigs");
}

QString TVlxUri::AgentStationsPath(const QString& configName) {
    return AgentConfigsPath() + u'/' + configName + QStringLiteral("/stations");
}

QString TVlxUri::AgentPasswordPath(const QString& configName, const QString& platform,
                                   const QString& stationName, const QString& userName,
                                   const QDate& passwordDate) {
    return QStringLiteral("agent/getPassword?") +
           AgentQuery(configName, platform, stationName, userName, passwordDate);
}

QString TVlxUri::StationPasswordPath(const QString& configName, const QString& platform,
                                     const QString& stationName, const QString& userName,
                                     const QDate& passwordDate) {
    return QStringLiteral("private/api/stationPassword?") +
           AgentQuery(configName, platform, stationName, userName, passwordDate);
}

QString TVlxUri::TicketPasswordPath(const QString& ticket, const QString& station, const QString& platform,
                                    const QString& user) {
    return QStringLiteral("public/api/getPassword?ticket=%1&station=%2&platform=%3&user=%4")
        .arg(ticket, station, platform, user);
}

} // namespace VLX
