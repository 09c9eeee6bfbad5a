// Server addresses as typed or read from settings and invitations: the URL
// builder, the transport's scheme check and the address a pin is kept under.

#include "VLX.RESTsend.h"
#include "VLX.Uri.h"

#include <cstddef>
#include <cstdint>

using namespace VLX;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString url = QString::fromUtf8(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    TVlxUrlParts parts;
    (void)TVlxUri::ParseURL(url, parts);
    for (int flags = 0; flags < 8; ++flags)
        (void)TVlxUri::PrepareURL(url, flags & 1, flags & 2, flags & 4);
    QString error;
    (void)TRESTsend::CheckedUrl(url, false, error);
    (void)TRESTsend::CheckedUrl(url, true, error);
    (void)TVlxOpenSSL::ServerAddress(url);
    return 0;
}
