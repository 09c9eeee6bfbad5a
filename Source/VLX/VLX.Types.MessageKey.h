#pragma once
// The server names its errors by message keys: "m:" key, optionally followed by
// "[" comma-separated parameters "]".

#include <QString>
#include <QStringList>

namespace VLX {

// True when the text is a message key; gives the key and its unescaped, unquoted parameters.
bool ParseMessageKey(const QString& text, QString& key, QStringList& params);

// A readable form of a key for when no table text exists: dots become spaces and a
// leading lower-case letter is capitalised.
QString KeyToText(const QString& key);

} // namespace VLX
