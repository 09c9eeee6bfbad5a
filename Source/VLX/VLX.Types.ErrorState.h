#pragma once
// The error state a failed server request leaves behind, and the text the user sees for it.

#include "VLX.Types.ErrorMessages.h"

#include <QByteArray>
#include <QString>

namespace VLX {

struct TVlxErrorState {
    int ErrorCode = 0; // HTTP status, socket error or one of the client's own codes
    QString ErrorMsg;
    QString ErrorSubj;      // shown in parentheses after the message
    QString ErrorKey;       // the server's message key, or a key of the client's own
    int RecordId = 0;       // record the server named in its refusal, 0 when none
    int RetryAfterSec = -1; // how long the server asked to wait (Retry-After), -1 when it did not
};

// Reads the server's error body ("err,<text>" or a JSON object with a "msg" array) into the
// error state; the code becomes the status. False when the body explains nothing.
bool ParseErrorBody(const QByteArray& body, int status, const TVlxErrorMessages& messages,
                    TVlxErrorState& error);

// The error state of a refused answer: what the body says, or else the status text
// (built-in first, then the server's reason phrase).
void ReadRefusedAnswer(int status, const QString& statusText, const QByteArray& body,
                       const TVlxErrorMessages& messages, TVlxErrorState& error);

// The text shown to the user for the error state; lastStatus and lastStatusText describe the
// transport's last answer. Empty when there is nothing to report.
QString ComposeErrorMsg(const TVlxErrorState& error, int lastStatus, const QString& lastStatusText,
                        TVlxLanguage language);

} // namespace VLX
