#include "Import.KeeDb.XmlNodes.h"

#include "Oxa.LocalTime.h"
#include "Oxa.Wipe.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace Import::KeeXml {

namespace {

char FoldAscii(char c) {
    return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c;
}

// Walks the subtree without recursion: a name may hold elements nested
// hundreds of thousands deep.
void AppendTextBelow(pugi::xml_node top, QByteArray& text) {
    pugi::xml_node node = top.first_child();
    while (node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            text += node.value();
        else if (node.type() == pugi::node_element) {
            text += node.value(); // text embedded into the element by the parser
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
        }
        while (node != top && !node.next_sibling())
            node = node.parent();
        if (node == top)
            break;
        node = node.next_sibling();
    }
}

// Which bytes may stand in an element or attribute name.
enum : unsigned char { NameFollows = 1, NameStarts = 2 };

constexpr std::array<unsigned char, 256> NameBytes = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter || c == '_' || c == ':' || c >= 0x80)
            table[c] = NameStarts | NameFollows;
        else if ((c >= '0' && c <= '9') || c == '-' || c == '.')
            table[c] = NameFollows;
    }
    return table;
}();

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One piece of markup starting at a '<'. End is just past it, or npos when the
// markup is not one the scanner follows (the parser will judge it).
struct TMarkup {
    enum TKind { Skipped, Instruction, StartTag, EmptyTag, EndTag };
    TKind Kind = Skipped;
    std::string_view Name;
    std::size_t End = std::string_view::npos;
};

std::size_t PastNext(std::string_view text, std::size_t from, std::string_view terminator) {
    const std::size_t at = text.find(terminator, from);
    return at == std::string_view::npos ? at : at + terminator.size();
}

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return at;
}

std::size_t SkipName(std::string_view text, std::size_t at) {
    if (at >= text.size() || !(NameBytes[static_cast<unsigned char>(text[at])] & NameStarts))
        return std::string_view::npos;
    for (++at; at < text.size() && (NameBytes[static_cast<unsigned char>(text[at])] & NameFollows);)
        ++at;
    return at;
}

// Name = "value" or 'value' pairs, each after a blank, up to the end of the tag.
TMarkup ReadStartTag(std::string_view text, std::string_view name, std::size_t i) {
    for (;;) {
        const std::size_t afterPrevious = i;
        i = SkipBlanks(text, i);
        if (i >= text.size())
            return {};
        if (text[i] == '>')
            return {TMarkup::StartTag, name, i + 1};
        if (text[i] == '/')
            return {TMarkup::EmptyTag, name, i + 1 < text.size() && text[i + 1] == '>' ? i + 2 : text.npos};
        if (i == afterPrevious || (i = SkipName(text, i)) == text.npos)
            return {};
        i = SkipBlanks(text, i);
        if (i >= text.size() || text[i] != '=')
            return {};
        i = SkipBlanks(text, i + 1);
        if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
            return {};
        i = text.find(text[i], i + 1);
        if (i == text.npos)
            return {};
        ++i;
    }
}

TMarkup ReadMarkup(std::string_view text, std::size_t at) {
    const char kind = at + 1 < text.size() ? text[at + 1] : '\0';
    if (kind == '!') {
        const std::string_view rest = text.substr(at);
        if (rest.starts_with("<!--"))
            return {TMarkup::Skipped, {}, PastNext(text, at + 4, "-->")};
        if (rest.starts_with("<![CDATA["))
            return {TMarkup::Skipped, {}, PastNext(text, at + 9, "]]>")};
        return {};
    }
    if (kind == '?') {
        const bool named = SkipName(text, at + 2) != text.npos;
        return {TMarkup::Instruction, {}, named ? PastNext(text, at + 2, "?>") : text.npos};
    }
    const bool isEnd = kind == '/';
    const std::size_t nameStart = at + (isEnd ? 2 : 1);
    std::size_t i = SkipName(text, nameStart);
    if (i == text.npos)
        return {};
    const std::string_view name = text.substr(nameStart, i - nameStart);
    if (!isEnd)
        return ReadStartTag(text, name, i);
    i = SkipBlanks(text, i);
    return {TMarkup::EndTag, name, i < text.size() && text[i] == '>' ? i + 1 : text.npos};
}

bool IsEntryName(std::string_view name) {
    constexpr std::string_view Entry = "ENTRY";
    return name.size() == Entry.size() && std::equal(name.begin(), name.end(), Entry.begin(),
                                                     [](char a, char b) { return FoldAscii(a) == b; });
}

// The start of the end tag that closes the element whose content starts at
// "from", or npos when the content is not plainly well-formed.
std::size_t FindClosingTag(std::string_view text, std::size_t from, std::string_view name) {
    std::vector<std::string_view> open{name};
    for (std::size_t at = text.find('<', from); at != std::string_view::npos; at = text.find('<', at)) {
        const TMarkup markup = ReadMarkup(text, at);
        // An instruction belongs before the document, not into an entry.
        if (markup.End == std::string_view::npos || markup.Kind == TMarkup::Instruction)
            return std::string_view::npos;
        if (markup.Kind == TMarkup::StartTag) {
            open.push_back(markup.Name);
        } else if (markup.Kind == TMarkup::EndTag) {
            if (markup.Name != open.back())
                return std::string_view::npos;
            open.pop_back();
            if (open.empty())
                return at;
        }
        at = markup.End;
    }
    return std::string_view::npos;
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
        return Oxa::LocalTime(iso);
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 8)
        return QDateTime();
    qint64 seconds = 0;
    for (int i = 7; i >= 0; --i)
        seconds = (seconds << 8) | quint8(decoded.decoded.at(i));
    static const QDateTime YearOne(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return Oxa::LocalTime(YearOne.addSecs(seconds));
}

QByteArray Gunzip(const QByteArray& compressed, qsizetype limit, bool* tooLarge) {
    if (tooLarge)
        *tooLarge = false;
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
        if (done >= limit) {
            if (tooLarge)
                *tooLarge = true;
            break;
        }
        const qsizetype step = qMin(qMax<qsizetype>(compressed.size() * 2, 4096), limit - done);
        content.resize(done + step);
        stream.next_out = reinterpret_cast<Bytef*>(content.data() + done);
        stream.avail_out = uInt(step);
        result = inflate(&stream, Z_NO_FLUSH);
        content.resize(content.size() - stream.avail_out);
    }
    inflateEnd(&stream);
    if (result == Z_STREAM_END)
        return content;
    Oxa::WipeByteArray(content);
    return QByteArray();
}

std::size_t DropEntryContents(char* const data, std::size_t size) {
    // Read ahead of the writes: bytes are only moved back over what was read.
    const std::string_view text(data, size);
    // Zero bytes: UTF-16 or UTF-32 text, or a damaged one.
    if (text.find('\0') != std::string_view::npos)
        return size;
    std::size_t kept = 0; // the compacted text so far
    std::size_t read = 0; // what is still to copy behind it
    const auto keepUpTo = [&](std::size_t end) {
        if (kept != read)
            std::memmove(data + kept, data + read, end - read);
        kept += end - read;
        read = end;
    };
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
        const TMarkup markup = ReadMarkup(text, at);
        if (markup.End == std::string_view::npos)
            break;
        at = markup.End;
        if (markup.Kind != TMarkup::StartTag || !IsEntryName(markup.Name))
            continue;
        const std::size_t closing = FindClosingTag(text, at, markup.Name);
        if (closing == std::string_view::npos)
            break;
        keepUpTo(at);
        read = at = closing;
    }
    keepUpTo(text.size());
    // The dropped bytes behind the end may hold secrets.
    Oxa::WipeBytes(data + kept, text.size() - kept);
    return kept;
}

} // namespace Import::KeeXml
