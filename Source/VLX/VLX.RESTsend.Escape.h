#pragma once
// Percent-escapes of request URLs, form values, header values and path segments.
//
// Each works on the UTF-8 bytes of the text and writes every byte of its set as
// "%" and two upper-case hexadecimal digits.

#include <QString>

namespace VLX {

// Space and bytes 127-255: applied to every request URL just before sending.
QString EscapeUrl(const QString& text);
// Controls, space, bytes 127-255 and " % < > [ \ ] ^ { } # & + / : ; = ? @ | `.
QString EscapeFormValue(const QString& text);
// Controls, space, bytes 127-255 and " % < > [ \ ] ^ { } | `.
QString EscapePath(const QString& text);
// Space, bytes 127-255 and % & ( ) / : = ?.
QString EscapeQueryValue(const QString& text);
// Everything but letters, digits and - . _ ~, so user text stays one path segment.
QString EscapePathSegment(const QString& text);

} // namespace VLX
