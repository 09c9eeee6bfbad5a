#include "VLX.RESTsend.Escape.h"

#include <QByteArray>

#include <cstring>

namespace VLX {

namespace {

bool IsControlOrHigh(unsigned char byte) {
    return byte <= 32 || byte >= 127;
}

bool IsSpaceOrHigh(unsigned char byte) {
    return byte == ' ' || byte >= 127;
}

QString EscapeBytes(const QString& text, bool (*mustEscape)(unsigned char)) {
    static const char hexDigits[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (mustEscape(byte)) {
            out.append('%');
            out.append(hexDigits[byte >> 4]);
            out.append(hexDigits[byte & 0x0F]);
        } else {
            out.append(c);
        }
    }
    // Every byte left unescaped is ASCII, so Latin-1 reads it back unchanged.
    return QString::fromLatin1(out);
}

bool InSet(unsigned char byte, const char* set) {
    return byte != 0 && std::strchr(set, byte) != nullptr;
}

} // namespace

QString EscapeUrl(const QString& text) {
    return EscapeBytes(text, IsSpaceOrHigh);
}

QString EscapeFormValue(const QString& text) {
    return EscapeBytes(text, [](unsigned char byte) {
        return IsControlOrHigh(byte) || InSet(byte, "\"%<>[\\]^{}#&+/:;=?@|`");
    });
}

QString EscapePath(const QString& text) {
    return EscapeBytes(
        text, [](unsigned char byte) { return IsControlOrHigh(byte) || InSet(byte, "\"%<>[\\]^{}|`"); });
}

QString EscapeQueryValue(const QString& text) {
    return EscapeBytes(text,
                       [](unsigned char byte) { return IsSpaceOrHigh(byte) || InSet(byte, "%&()/:=?"); });
}

QString EscapePathSegment(const QString& text) {
    return EscapeBytes(text, [](unsigned char byte) {
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || InSet(byte, "-._~");
        return !unreserved;
    });
}

} // namespace VLX
