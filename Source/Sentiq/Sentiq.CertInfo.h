#pragma once
// The user's identity as the single-sign-on certificate states it in its
// subject alternative names.

#include <QByteArray>

namespace Sentiq {

struct TSentiqCertInfo {
    bool HwTokenPresent = false;
    QByteArray Cn;
    QByteArray Fdn;
    QByteArray Mail;
    QByteArray Guid;
    QByteArray IpAddress; // "a.b.c.d"
    QByteArray ConnectorId;
    QByteArray StationKey; // not in the certificate
};

// Reads the subject alternative names of a DER certificate into info (reset
// first). True when an IP address, an e-mail name or an other-name of a known
// kind was met; false also for bytes that are no certificate.
bool ReadSentiqCertInfo(const QByteArray& der, TSentiqCertInfo& info);

} // namespace Sentiq
