#include "DateText.h"

namespace Import {

QString ImportDateText(const QDateTime& dateTime) {
    static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (!dateTime.isValid())
        return QString();
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    return QString::asprintf("%.4d %s %.2d  %.2d:%.2d:%.2d", d.year(), Months[d.month() - 1], d.day(),
                             t.hour(), t.minute(), t.second());
}

} // namespace Import
