// Server answers: the objects of every answer kind, in plain form. A runtime
// error is the client's "broken answer" (error 999); a logic error would reach
// the user as a crash, so it is left to fail the run.

#include "VLX.Json.Answer.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

using namespace VLX;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString Names[] = {QString(),
                                    QStringLiteral("safeboxes"),
                                    QStringLiteral("records"),
                                    QStringLiteral("record"),
                                    QStringLiteral("safebox"),
                                    QStringLiteral("password"),
                                    QStringLiteral("stations"),
                                    QStringLiteral("configs")};
    if (size == 0)
        return 0;
    const QString& name = Names[data[0] % std::size(Names)];
    const TVlxObjectType passwordClass = data[0] & 0x80 ? vlxAccountSec : vlxAccount;
    const QByteArray body = QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    try {
        TVlxList list;
        AddObjects(list, body, name, true, passwordClass);
    } catch (const std::runtime_error&) {
    }
    try {
        (void)CreateObject(body, name, passwordClass);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
