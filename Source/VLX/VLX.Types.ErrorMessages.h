#pragma once
// The server's own message tables, one per language, keyed by message key.

#include "VLX.Types.Language.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace VLX {

struct TVlxErrorRec {
    QString Key;
    QString Msg;
};

// Fills the stream with the message table of the current language; false when nothing arrived.
using TVlxMessagesLoad = std::function<bool(QByteArray& stream)>;

class TVlxErrorMessages {
public:
    TVlxErrorMessages() = default;

    TVlxLanguage Language() const { return FLanguage; }
    // Switches the language and fetches its table; a table that cannot be fetched keeps the
    // previous language. The current language is fetched again only while its table is empty.
    void SetLanguage(TVlxLanguage language);

    // Replaces the table by what OnLoad delivers; a body that is no JSON object leaves it empty.
    bool Refresh();
    bool Empty() const { return FVlxErrorTable.isEmpty() || FVlxErrorKeyList.isEmpty(); }

    // The table text of the key with its "{n}" placeholders filled and any link cut off; for
    // an unknown key the readable form of the key and false.
    bool GetErrorText(const QString& key, const QStringList& params, QString& message) const;

    const TVlxMessagesLoad& OnLoad() const { return FOnLoad; }
    void SetOnLoad(TVlxMessagesLoad onLoad) { FOnLoad = std::move(onLoad); }

private:
    void ReadTable(const QByteArray& json);

    TVlxLanguage FLanguage = vlxlngEnglish;
    QList<TVlxErrorRec> FVlxErrorTable;
    // Case-folded key -> index of its first entry in the table.
    QHash<QString, qsizetype> FVlxErrorKeyList;
    TVlxMessagesLoad FOnLoad;
};

} // namespace VLX
