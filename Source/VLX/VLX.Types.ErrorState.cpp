#include "VLX.Types.ErrorState.h"

#include "VLX.Json.Bounded.h"
#include "VLX.Types.HttpStatusText.h"
#include "VLX.Types.MessageKey.h"

#include <rapidjson/document.h>

namespace VLX {

namespace {

const QString HttpErrorKey = QStringLiteral("http.Error");

QString StringMember(const rapidjson::Value& object, const char* name) {
    const auto found = object.FindMember(name);
    if (found == object.MemberEnd() || !found->value.IsString())
        return {};
    return QString::fromUtf8(found->value.GetString(), found->value.GetStringLength());
}

int IntMember(const rapidjson::Value& object, const char* name) {
    const auto found = object.FindMember(name);
    return found != object.MemberEnd() && found->value.IsInt() ? found->value.GetInt() : 0;
}

QString StatusAndBody(int status, const QByteArray& body) {
    return QStringLiteral("%1 %2").arg(status).arg(QString::fromUtf8(body));
}

// A server text that is not from the tables: behind the status text, or behind the code.
QString WrapInStatus(int status, const QString& message, TVlxLanguage language) {
    QString statusText;
    if (HttpStatusText(status, language, statusText))
        return QStringLiteral("%1 (%2)").arg(statusText, message);
    return QStringLiteral("%1 %2").arg(status).arg(message);
}

} // namespace

bool ParseErrorBody(const QByteArray& body, int status, const TVlxErrorMessages& messages,
                    TVlxErrorState& error) {
    error.ErrorCode = status;
    error.ErrorKey.clear();
    if (body.left(4).toLower() == "err,") {
        error.ErrorMsg = QString::fromUtf8(body.mid(4));
        error.ErrorSubj.clear();
        return true;
    }

    rapidjson::Document document;
    const TJsonParse parsed =
        ParseJsonBounded(document, body.constData(), static_cast<std::size_t>(body.size()));
    if (parsed == TJsonParse::TooDeep) {
        error.ErrorMsg = WrapInStatus(
            status, QStringLiteral("error answer nested deeper than %1 levels, not read").arg(MaxJsonDepth),
            messages.Language());
        return true;
    }
    if (parsed != TJsonParse::Ok || !document.IsObject())
        return false;
    const auto msg = document.FindMember("msg");
    if (msg == document.MemberEnd() || !msg->value.IsArray() || msg->value.Empty())
        return false;
    const rapidjson::Value& first = msg->value[0];
    if (!first.IsObject()) {
        error.ErrorMsg = StatusAndBody(status, body);
        return true;
    }

    const QString severity = StringMember(first, "severity");
    const QString message = StringMember(first, "message");
    error.RecordId = IntMember(first, "recordId");
    if (severity.compare(QStringLiteral("ERROR"), Qt::CaseInsensitive) != 0) {
        error.ErrorMsg = StatusAndBody(status, body);
        return true;
    }

    QString key;
    QStringList params;
    if (!ParseMessageKey(message, key, params)) {
        error.ErrorMsg = WrapInStatus(status, message, messages.Language());
        error.ErrorKey = HttpErrorKey;
        return true;
    }
    error.ErrorKey = key;
    QString text;
    if (messages.GetErrorText(key, params, text)) {
        error.ErrorMsg = text;
        return true;
    }
    error.ErrorMsg = WrapInStatus(status, text, messages.Language());
    error.ErrorKey = HttpErrorKey;
    return true;
}

void ReadRefusedAnswer(int status, const QString& statusText, const QByteArray& body,
                       const TVlxErrorMessages& messages, TVlxErrorState& error) {
    if (ParseErrorBody(body, status, messages, error))
        return;
    if (!HttpStatusText(status, messages.Language(), error.ErrorMsg))
        error.ErrorMsg = statusText;
    error.ErrorCode = status;
}

QString ComposeErrorMsg(const TVlxErrorState& error, int lastStatus, const QString& lastStatusText,
                        TVlxLanguage language) {
    if (!error.ErrorMsg.isEmpty()) {
        if (error.ErrorSubj.isEmpty())
            return error.ErrorMsg;
        return QStringLiteral("%1 (%2)").arg(error.ErrorMsg, error.ErrorSubj);
    }
    if (error.ErrorCode != 0)
        return QStringLiteral("VLX Error #%1").arg(error.ErrorCode);
    if (lastStatus == 200)
        return {};
    QString result = QStringLiteral("Error #%1").arg(lastStatus);
    QString statusText;
    if (HttpStatusText(lastStatus, language, statusText))
        result += QStringLiteral(" (%1)").arg(statusText);
    else if (!lastStatusText.isEmpty())
        result += QStringLiteral(" (%1)").arg(lastStatusText);
    return result;
}

} // namespace VLX
