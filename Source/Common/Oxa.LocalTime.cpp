#include "Oxa.LocalTime.h"

#include <ctime>

namespace Oxa {

QDateTime LocalTime(const QDateTime& moment) {
    if (!moment.isValid())
        return moment;
    const qint64 msecs = moment.toMSecsSinceEpoch();
    // Whole seconds towards the past, so that a moment before 1970 finds its own second.
    const time_t seconds = time_t(msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000);
    struct tm local {};
    if (!localtime_r(&seconds, &local))
        return moment.toLocalTime();
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, int(local.tm_gmtoff));
}

} // namespace Oxa
