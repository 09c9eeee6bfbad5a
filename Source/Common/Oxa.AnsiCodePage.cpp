#include "Oxa.AnsiCodePage.h"

#include "Oxa.Wipe.h"

#include <QLocale>
#include <QStringDecoder>

#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <optional>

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
    TConverter converter("UTF-16LE", IconvName(codePage).constData());
#else
    TConverter converter("UTF-16BE", IconvName(codePage).constData());
#endif
    if (!converter.Valid()) {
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
    std::size_t done = iconv(converter.Handle(), &in, &inLeft, &out, &outLeft);
    if (done != std::size_t(-1))
        done = iconv(converter.Handle(), nullptr, nullptr, &out, &outLeft); // flush a held character
    result.Text.resize(result.Text.size() - qsizetype(outLeft / 2));
    if (done == std::size_t(-1) || inLeft > 0) {
        result.Ok = false;
        result.ErrorOffset = bytes.size() - qsizetype(inLeft);
    }
    return result;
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
    if (QLocale() != QLocale::system())
        return AnsiCodePageOfLocale(QLocale().name());
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
            return AnsiCodePageOfLocale(QString::fromLocal8Bit(value).section(u'@', 0, 0));
    return AnsiCodePageOfLocale(QLocale::system().name());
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
