#include "Oxa.AnsiCodePage.h"

#include "Oxa.Wipe.h"

#include <QLocale>

#include <cerrno>
#include <iconv.h>

namespace Oxa {
namespace {

// Closes the conversion descriptor when the call is over.
class TConverter {
public:
    TConverter(const char* to, const char* from) : FHandle(iconv_open(to, from)) {}
    ~TConverter() {
        if (Valid())
            iconv_close(FHandle);
    }
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;

    bool Valid() const { return FHandle != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle() const { return FHandle; }

private:
    iconv_t FHandle;
};

QByteArray IconvName(int codePage) {
    return "CP" + QByteArray::number(codePage);
}

} // namespace

int AnsiCodePageOfLocale(const QString& localeName) {
    const QString language = localeName.section(u'.', 0, 0).section(u'_', 0, 0).section(u'-', 0, 0).toLower();
    static const struct {
        int CodePage;
        const char* Languages[7];
    } Table[] = {
        {1250, {"cs", "pl", "hu", "sk", "sl", "hr", "ro"}},
        {1251, {"ru", "uk", "bg", "sr", "mk", "be"}},
        {1253, {"el"}},
        {1254, {"tr"}},
        {1255, {"he"}},
        {1256, {"ar", "fa"}},
        {1257, {"lt", "lv", "et"}},
        {1258, {"vi"}},
    };
    for (const auto& row : Table)
        for (const char* name : row.Languages)
            if (name && language == QLatin1String(name))
                return row.CodePage;
    return 1252;
}

int SystemAnsiCodePage() {
    // The default locale is the system's unless the program set another.
    return AnsiCodePageOfLocale(QLocale().name());
}

bool EncodeToCodePage(const QString& text, int codePage, QByteArray& bytes) {
    TConverter converter(IconvName(codePage).constData(), "UTF-8");
    if (!converter.Valid())
        return false;
    // The text is often a password: both buffers are wiped.
    WipedBytes utf8(text.toUtf8());
    // Single-byte code pages never need more bytes than UTF-8 has.
    WipedBytes out(QByteArray(utf8.Bytes().size(), '\0'));
    char* in = utf8.Bytes().data();
    size_t inLeft = size_t(utf8.Bytes().size());
    char* to = out.Bytes().data();
    size_t toLeft = size_t(out.Bytes().size());
    if (iconv(converter.Handle(), &in, &inLeft, &to, &toLeft) == size_t(-1) ||
        iconv(converter.Handle(), nullptr, nullptr, &to, &toLeft) == size_t(-1))
        return false;
    WipeByteArray(bytes);
    bytes = out.Bytes().left(out.Bytes().size() - qsizetype(toLeft));
    return true;
}

QString DecodeFromCodePage(const QByteArray& bytes, int codePage) {
    TConverter converter("UTF-8", IconvName(codePage).constData());
    if (!converter.Valid())
        return QString();
    // Every byte of a single-byte code page becomes at most three bytes of UTF-8.
    QByteArray utf8(bytes.size() * 3, '\0');
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* to = utf8.data();
    size_t toLeft = size_t(utf8.size());
    while (inLeft > 0) {
        if (iconv(converter.Handle(), &in, &inLeft, &to, &toLeft) != size_t(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break;
        // A byte the code page leaves undefined.
        static const char Replacement[] = "\xEF\xBF\xBD";
        std::copy(Replacement, Replacement + 3, to);
        to += 3;
        toLeft -= 3;
        ++in;
        --inLeft;
    }
    utf8.truncate(utf8.size() - qsizetype(toLeft));
    return QString::fromUtf8(utf8);
}

} // namespace Oxa
