#include "Import.KeeDb.XmlNodes.h"

#include <zlib.h>

#include <cstring>

namespace Import::KeeXml {

namespace {

char FoldAscii(char c) {
    return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c;
}

void AppendTextBelow(pugi::xml_node node, QByteArray& text) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
        else if (child.type() == pugi::node_element) {
            text += child.value(); // text embedded into the element by the parser
            AppendTextBelow(child, text);
        }
    }
}

} // namespace

bool SameName(const char* name, const char* wanted) {
    for (; *name && *wanted; ++name, ++wanted)
        if (FoldAscii(*name) != FoldAscii(*wanted))
            return false;
    return *name == *wanted;
}

pugi::xml_node Child(pugi::xml_node element, const char* name) {
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && SameName(child.name(), name))
            return child;
    return pugi::xml_node();
}

pugi::xml_attribute Attribute(pugi::xml_node element, const char* name) {
    for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
         attribute = attribute.next_attribute())
        if (SameName(attribute.name(), name))
            return attribute;
    return pugi::xml_attribute();
}

QString Text(pugi::xml_node element) {
    if (*element.value())
        return QString::fromUtf8(element.value());
    QByteArray text;
    AppendTextBelow(element, text);
    return QString::fromUtf8(text);
}

bool ReadBool(const char* text) {
    if (SameName(text, "True"))
        return true;
    bool isNumber = false;
    const long long number = QByteArray(text).trimmed().toLongLong(&isNumber);
    return isNumber && number != 0;
}

int ReadIndex(pugi::xml_attribute attribute) {
    if (!attribute)
        return -1;
    bool isNumber = false;
    const int index = QByteArray(attribute.value()).toInt(&isNumber);
    return isNumber ? index : -1;
}

QDateTime ReadTime(const QString& text) {
    const QDateTime iso = QDateTime::fromString(text, Qt::ISODate);
    if (iso.isValid())
        return iso.toLocalTime();
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 8)
        return QDateTime();
    qint64 seconds = 0;
    for (int i = 7; i >= 0; --i)
        seconds = (seconds << 8) | quint8(decoded.decoded.at(i));
    static const QDateTime YearOne(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return YearOne.addSecs(seconds).toLocalTime();
}

QByteArray Gunzip(const QByteArray& compressed) {
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    // 16 + 15: a gzip header and the largest window.
    if (inflateInit2(&stream, 31) != Z_OK)
        return QByteArray();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    QByteArray content;
    // Z_BUF_ERROR with room left for output: the input ended before the stream did.
    int result = Z_OK;
    while (result == Z_OK) {
        const qsizetype done = content.size();
        content.resize(done + qMax<qsizetype>(compressed.size() * 2, 4096));
        stream.next_out = reinterpret_cast<Bytef*>(content.data() + done);
        stream.avail_out = uInt(content.size() - done);
        result = inflate(&stream, Z_NO_FLUSH);
        content.resize(content.size() - stream.avail_out);
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? content : QByteArray();
}

} // namespace Import::KeeXml
