#pragma once
// A moment shown in the local time zone, cheaply.

#include <QDateTime>

namespace Oxa {

// The same moment with the local offset in force at that moment. QDateTime::toLocalTime
// re-reads the zone files on every call, which dominates reading long lists of times.
QDateTime LocalTime(const QDateTime& moment);

} // namespace Oxa
