#pragma once
// Turning a typed server address into the base URL, and the request paths of
// the server's REST interface. A request URL is the base URL (ending in "/")
// followed directly by one of these paths (never starting with "/").

#include "VLX.Types.Language.h"
#include "VLX.Types.h"

#include <QDate>
#include <QString>

namespace VLX {

// The parts of a parsed address; all empty unless the address names them.
struct TVlxUrlParts {
    QString Protocol;
    QString User;
    QString Password;
    QString Host;
    QString Port;
    QString Path;
    QString Params;
};

enum TGenerateType { gtPassword, gtAccessCode };

enum TWatchKind { wkEnableChanges, wkDisableChanges, wkEnableAccesses, wkDisableAccesses };

class TVlxUri : public TVlxClientBase {
public:
    // Splits an address into its parts and returns the full path ("/" + everything
    // after the host, parameters included).
    static QString ParseURL(const QString& url, TVlxUrlParts& parts);
    // The normalised URL, ending in "/"; empty for an empty address.
    static QString PrepareURL(const QString& url, bool addProtocol, bool addPort, bool secure);
    // The base URL of an invited user's page; the current one when protocol or host is empty.
    static QString InvitedBaseURL(const QString& currentBaseURL, const QString& protocol, const QString& host,
                                  const QString& port, const QString& pagePath);

    static QString StatusPath();
    static QString MessagesPath(TVlxLanguage language);
    static QString LoginPath();
    static QString CertLoginPath();
    static QString LoginStatusPath();
    static QString UserConfigPath();
    static QString InvitedUserConfigPath(const QString& invitationCode);
    static QString SecondFactorPath();
    static QString SecondFactorRegPath();
    static QString SecondFactorQRPath(const QString& secretKeyUri);
    static QString NewAccessCodePath();
    static QString PasswordCheckPath();
    static QString GeneratePasswordPath(TGenerateType type);
    static QString InvitedGeneratePasswordPath(const QString& invitationCode, TGenerateType type);
    static QString InitUserPath(const QString& invitationQuery);
    static QString AboutPath();

    static QString SafeBoxesPath(bool withRecordCounts);
    // A group id of 0 or less selects the top level.
    static QString GroupBoxesPath(int groupId, bool withRecordCounts);
    static QString BoxPath(int boxId);
    static QString ReadBoxPath(int boxId);
    static QString BoxRecordsPath(int boxId);
    static QString BoxRecordsFileInfoPath(int boxId);
    static QString BoxRecordsForceTagsPath(int boxId);
    static QString ExternalFileParamsPath(int boxId);
    static QString RecordPath(int recordId);
    static QString RecordPasswordsPath(int recordId);
    static QString RecordDownloadPath(int recordId);
    static QString RecordUploadPath(int recordId);
    static QString FileSizeLimitPath();
    static QString BoxTagsPath(int boxId);
    // User texts below are escaped as one path segment or query value here, so
    // "/", "?", "#" or "%" in them cannot change the request.
    static QString DomainTagsPath(const QString& domain);
    static QString SearchPath(const QString& expression);
    static QString SearchIdsByNotePath(const QString& notePattern);
    static QString DeletedPath();
    static QString WatchPath(int boxId, TWatchKind kind, bool withRecords);

    static QString AgentConfigsPath();
    static QString AgentStationsPath(const QString& configName);
    static QString AgentPasswordPath(const QString& configName, const QString& platform,
                                     const QString& stationName, const QString& userName,
                                     const QDate& passwordDate);
    static QString StationPasswordPath(const QString& configName, const QString& platform,
                                       const QString& stationName, const QString& userName,
                                       const QDate& passwordDate);
    static QString TicketPasswordPath(const QString& ticket, const QString& station, const QString& platform,
                                      const QString& user);
};

} // namespace VLX
