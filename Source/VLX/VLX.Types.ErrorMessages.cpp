#include "VLX.Types.ErrorMessages.h"

#include "VLX.Json.Bounded.h"
#include "VLX.Types.MessageKey.h"

#include <rapidjson/document.h>

namespace VLX {

void TVlxErrorMessages::SetLanguage(TVlxLanguage language) {
    if (language == FLanguage && !Empty())
        return;
    const TVlxLanguage previous = FLanguage;
    FLanguage = language;
    if (!Refresh())
        FLanguage = previous;
}

bool TVlxErrorMessages::Refresh() {
    if (!FOnLoad)
        return false;
    QByteArray stream;
    if (!FOnLoad(stream))
        return false;
    ReadTable(stream);
    return true;
}

void TVlxErrorMessages::ReadTable(const QByteArray& json) {
    FVlxErrorTable.clear();
    FVlxErrorKeyList.clear();
    rapidjson::Document document;
    if (ParseJsonBounded(document, json.constData(), static_cast<std::size_t>(json.size())) !=
            TJsonParse::Ok ||
        !document.IsObject())
        return;
    for (const auto& pair : document.GetObject()) {
        TVlxErrorRec entry;
        entry.Key = QString::fromUtf8(pair.name.GetString(), pair.name.GetStringLength());
        if (pair.value.IsString())
            entry.Msg = QString::fromUtf8(pair.value.GetString(), pair.value.GetStringLength());
        const QString folded = entry.Key.toCaseFolded();
        if (!FVlxErrorKeyList.contains(folded)) // a repeated key keeps its first text
            FVlxErrorKeyList.insert(folded, FVlxErrorTable.size());
        FVlxErrorTable.append(std::move(entry));
    }
}

bool TVlxErrorMessages::GetErrorText(const QString& key, const QStringList& params, QString& message) const {
    const auto found = FVlxErrorKeyList.constFind(key.toCaseFolded());
    if (found == FVlxErrorKeyList.constEnd()) {
        message = KeyToText(key);
        return false;
    }
    QString text = FVlxErrorTable[*found].Msg;
    // Some texts end in a link to the web console, which means nothing here.
    const qsizetype link = text.indexOf(QStringLiteral("<a href"));
    if (link >= 0)
        text.truncate(link);
    for (qsizetype i = 0; i < params.size(); ++i) {
        const QString placeholder = QStringLiteral("{%1}").arg(i);
        const qsizetype at = text.indexOf(placeholder);
        if (at >= 0)
            text.replace(at, placeholder.size(), params[i]);
    }
    message = text;
    return true;
}

} // namespace VLX
