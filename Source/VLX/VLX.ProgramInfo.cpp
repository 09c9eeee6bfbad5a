#include "VLX.ProgramInfo.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace VLX {

TVlxLanguage VlxLanguageOfCode(const QString& code) {
    if (code.compare(u"cs", Qt::CaseInsensitive) == 0)
        return vlxlngCzech;
    if (code.compare(u"de", Qt::CaseInsensitive) == 0)
        return vlxlngGermany;
    if (code.compare(u"fr", Qt::CaseInsensitive) == 0)
        return vlxlngFrance;
    return vlxlngEnglish;
}

QString NowText() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString BuildDateText(bool withTime) {
    // __DATE__ is "Mmm dd yyyy" with a blank-padded day, in English.
    const QString date = QString::fromLatin1(__DATE__).simplified();
    const QDate built = QLocale::c().toDate(date, QStringLiteral("MMM d yyyy"));
    QString text = built.toString(QStringLiteral("yyyy-MM-dd"));
    if (withTime)
        text += u' ' + QString::fromLatin1(__TIME__);
    return text;
}

QString ProgramVersionText(int parts) {
    const QStringList numbers = QString::fromLatin1(VLX_PROGRAM_VERSION).split(u'.');
    return numbers.mid(0, std::clamp(parts, 1, 3)).join(u'.');
}

} // namespace VLX
