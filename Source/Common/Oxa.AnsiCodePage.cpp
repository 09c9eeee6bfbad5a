#include "Oxa.AnsiCodePage.h"

#include "Oxa.Wipe.h"

#include <QLocale>

#include <cerrno>
#include <iconv.h>

namespace Oxa {

int AnsiCodePageOfLanguage(const QString& language) {
    struct TLanguages {
        int CodePage;
        const char* Codes[7];
    };
    static const TLanguages table[] = {
        {1250, {"cs", "pl", "hu", "sk", "sl", "hr", "ro"}},
        {1251, {"ru", "uk", "bg", "sr", "mk", "be"}},
        {1253, {"el"}},
        {1254, {"tr"}},
        {1255, {"he"}},
        {1256, {"ar", "fa"}},
        {1257, {"lt", "lv", "et"}},
        {1258, {"vi"}},
    };
    const QString code = language.section(u'_', 0, 0).section(u'-', 0, 0).toLower();
    for (const TLanguages& entry : table)
        for (const char* known : entry.Codes)
            if (known && code == QLatin1String(known))
                return entry.CodePage;
    return 1252;
}

int AnsiCodePageOfLocale() {
    return AnsiCodePageOfLanguage(QLocale().name());
}

QByteArray ToAnsiCodePage(const QString& text, int codePage, bool* ok) {
    if (ok)
        *ok = false;
    const QByteArray name = "CP" + QByteArray::number(codePage);
    iconv_t cd = iconv_open(name.constData(), "UTF-8");
    if (cd == iconv_t(-1))
        return {};
    // The text may be a password: both buffers are wiped when done.
    WipedBytes utf8(text.toUtf8());
    QByteArray out(utf8.Bytes().size() + 1, '\0');
    char* in = utf8.Bytes().data();
    std::size_t inLeft = std::size_t(utf8.Bytes().size());
    char* to = out.data();
    std::size_t toLeft = std::size_t(out.size());
    // Every character is at least one UTF-8 byte and exactly one code-page byte,
    // so the output never runs short; anything left over is an unmapped character.
    const std::size_t result = iconv(cd, &in, &inLeft, &to, &toLeft);
    iconv_close(cd);
    if (result == std::size_t(-1) || inLeft != 0) {
        WipeByteArray(out);
        return {};
    }
    out.truncate(out.size() - qsizetype(toLeft));
    if (ok)
        *ok = true;
    return out;
}

} // namespace Oxa
