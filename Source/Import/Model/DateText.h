#pragma once

#include <QDateTime>
#include <QString>

namespace Import {

// "2024 Mar 05  14:03:07" (two blanks before the time), as record notes and the
// Import Stamp show dates; empty for an unknown (null) date-time.
QString ImportDateText(const QDateTime& dateTime);

} // namespace Import
