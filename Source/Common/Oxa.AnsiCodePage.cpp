#include "Oxa.AnsiCodePage.h"

#include <QStringDecoder>

#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <optional>

namespace Oxa {

int AnsiCodePageOfLanguage(QStringView language) {
    struct TEntry {
        const char16_t* Languages;
        int CodePage;
    };
    static const TEntry table[] = {
        {u" cs pl hu sk sl hr ro ", 1250},
        {u" ru uk bg sr mk be ", 1251},
        {u" el ", 1253},
        {u" tr ", 1254},
        {u" he ", 1255},
        {u" ar fa ", 1256},
        {u" lt lv et ", 1257},
        {u" vi ", 1258},
    };
    const QString key = u' ' + language.toString().toLower() + u' ';
    if (key.size() > 2)
        for (const TEntry& entry : table)
            if (QStringView(entry.Languages).contains(key))
                return entry.CodePage;
    return 1252;
}

int AnsiCodePageOfLocale() {
    // The C library's order for the character-type category.
    QString name;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            name = QString::fromLocal8Bit(value);
            break;
        }
    }
    // "sr_RS.UTF-8@latin": the language is what comes before "_", "." and "@".
    qsizetype end = 0;
    while (end < name.size() && name[end].isLetter())
        ++end;
    return AnsiCodePageOfLanguage(QStringView(name).left(end));
}

namespace {

QByteArray IconvName(int codePage) {
    switch (codePage) {
    case CodePageUtf8:
        return "UTF-8";
    case CodePageUtf16Le:
        return "UTF-16LE";
    case CodePageUtf16Be:
        return "UTF-16BE";
    default:
        return "CP" + QByteArray::number(codePage);
    }
}

// iconv into UTF-16 of this machine's byte order; stops at the first invalid
// or incomplete sequence.
TDecodeResult IconvDecode(const QByteArray& bytes, int codePage) {
    TDecodeResult result;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    const char* target = "UTF-16LE";
#else
    const char* target = "UTF-16BE";
#endif
    iconv_t cd = iconv_open(target, IconvName(codePage).constData());
    if (cd == iconv_t(-1)) {
        result.Ok = false;
        result.ErrorOffset = 0;
        return result;
    }
    // Every supported source byte gives at most one UTF-16 code unit.
    result.Text.resize(bytes.size() + 2);
    char* in = const_cast<char*>(bytes.constData());
    std::size_t inLeft = std::size_t(bytes.size());
    char* out = reinterpret_cast<char*>(result.Text.data());
    std::size_t outLeft = std::size_t(result.Text.size()) * 2;
    std::size_t done = iconv(cd, &in, &inLeft, &out, &outLeft);
    if (done != std::size_t(-1))
        done = iconv(cd, nullptr, nullptr, &out, &outLeft); // flush a held character
    iconv_close(cd);
    result.Text.resize(result.Text.size() - qsizetype(outLeft / 2));
    if (done == std::size_t(-1) || inLeft > 0) {
        result.Ok = false;
        result.ErrorOffset = bytes.size() - qsizetype(inLeft);
    }
    return result;
}

} // namespace

TDecodeResult DecodeCodePage(const QByteArray& bytes, int codePage) {
    // Qt's decoders are quicker for the Unicode forms; iconv then only finds
    // where a broken file goes wrong.
    std::optional<QStringConverter::Encoding> qtEncoding;
    if (codePage == CodePageUtf8)
        qtEncoding = QStringConverter::Utf8;
    else if (codePage == CodePageUtf16Le)
        qtEncoding = QStringConverter::Utf16LE;
    else if (codePage == CodePageUtf16Be)
        qtEncoding = QStringConverter::Utf16BE;
    if (!qtEncoding)
        return IconvDecode(bytes, codePage);
    QStringDecoder decoder(*qtEncoding, QStringConverter::Flag::Stateless);
    TDecodeResult result;
    result.Text = decoder.decode(bytes);
    if (!decoder.hasError() && !(codePage != CodePageUtf8 && bytes.size() % 2 != 0))
        return result;
    result = IconvDecode(bytes, codePage);
    if (result.Ok) { // iconv took what Qt refused: still broken
        result.Ok = false;
        result.ErrorOffset = bytes.size();
    }
    return result;
}

QString CodePageDisplayName(int codePage) {
    switch (codePage) {
    case CodePageUtf8:
        return QStringLiteral("UTF-8");
    case CodePageUtf16Le:
    case CodePageUtf16Be:
        return QStringLiteral("UTF-16");
    default:
        return QStringLiteral("code page %1").arg(codePage);
    }
}

} // namespace Oxa
