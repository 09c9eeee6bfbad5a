#pragma once
// Built-in texts of HTTP status codes, for answers the server's own tables do not explain.

#include "VLX.Types.Language.h"

#include <QString>

namespace VLX {

// Gives "<code> <text> " (with the trailing space) when the status has a built-in text.
// Czech has its own table; every other language reads the English one.
bool HttpStatusText(int status, TVlxLanguage language, QString& text);

} // namespace VLX
