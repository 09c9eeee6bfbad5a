#include "VLX.Types.MessageKey.h"

namespace VLX {

namespace {

const QString KeyPrefix = QStringLiteral("m:");

// Position of the first "," not escaped by a backslash; a comma in first place never splits.
qsizetype FindSeparator(const QString& text) {
    for (qsizetype i = 1; i < text.size(); ++i)
        if (text[i] == u',' && text[i - 1] != u'\\')
            return i;
    return -1;
}

QString Unescape(QString piece) {
    piece.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    piece.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    piece.replace(QStringLiteral("\\,"), QStringLiteral(","));
    return piece;
}

QString Unquote(const QString& piece) {
    if (piece.size() < 2 || !piece.startsWith(u'"') || !piece.endsWith(u'"'))
        return piece;
    return piece.mid(1, piece.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
}

QStringList SplitParams(QString rest) {
    QStringList params;
    while (!rest.isEmpty()) {
        const qsizetype separator = FindSeparator(rest);
        const QString piece = separator < 0 ? rest : rest.left(separator);
        params.append(Unquote(Unescape(piece)));
        rest = separator < 0 ? QString() : rest.mid(separator + 1).trimmed();
    }
    return params;
}

} // namespace

bool ParseMessageKey(const QString& text, QString& key, QStringList& params) {
    if (!text.startsWith(KeyPrefix, Qt::CaseInsensitive))
        return false;
    params.clear();
    const QString body = text.mid(KeyPrefix.size());
    const qsizetype bracket = body.indexOf(u'[');
    if (bracket < 0) {
        key = body.trimmed();
        return true;
    }
    key = body.left(bracket).trimmed();
    QString rest = body.mid(bracket + 1).trimmed();
    if (rest.endsWith(u']'))
        rest.chop(1);
    params = SplitParams(rest);
    return true;
}

QString KeyToText(const QString& key) {
    QString text = key;
    text.replace(u'.', u' ');
    if (!text.isEmpty() && text[0] >= u'a' && text[0] <= u'z')
        text[0] = text[0].toUpper();
    return text;
}

} // namespace VLX
