// Refusals: the error body with its message key and parameters, and the
// server's message table that turns keys into texts.

#include "VLX.Types.ErrorState.h"
#include "VLX.Types.MessageKey.h"

#include <cstddef>
#include <cstdint>

using namespace VLX;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    // The table first: the input as a message table, so keys found below may hit it.
    TVlxErrorMessages messages;
    messages.SetOnLoad([&](QByteArray& stream) {
        stream = input;
        return true;
    });
    messages.Refresh();

    TVlxErrorState error;
    (void)ParseErrorBody(input, 422, messages, error);
    ReadRefusedAnswer(500, QStringLiteral("Internal Server Error"), input, messages, error);
    (void)ComposeErrorMsg(error, 500, QString(), messages.Language());

    QString key;
    QStringList params;
    if (ParseMessageKey(QString::fromUtf8(input), key, params)) {
        QString text;
        (void)messages.GetErrorText(key, params, text);
    }
    return 0;
}
