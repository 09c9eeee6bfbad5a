#include "Kdbx.XmlRewriter.h"

#include <botan/base64.h>
#include <botan/exceptn.h>

#include <algorithm>
#include <cstring>

namespace Kdbx {
namespace {

constexpr const char* NotWellFormed = "The database's XML is not well-formed.";

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20))
            return false;
    return true;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int64_t(yoe) + era * 400 + (m <= 2);
}

// Writes the value as count decimal digits, with leading zeros.
void PutDigits(char* at, unsigned value, int count) {
    for (int k = count - 1; k >= 0; --k) {
        at[k] = char('0' + value % 10);
        value /= 10;
    }
}

constexpr size_t IsoTimeLength = 20; // YYYY-MM-DDTHH:MM:SSZ

// KDBX 4 time: Base64 of a little-endian count of seconds since 0001-01-01 UTC.
bool BinaryTimeToIso(std::string_view text, char (&iso)[IsoTimeLength]) {
    if (text.size() != 12)
        return false;
    uint8_t raw[9];
    try {
        if (Botan::base64_decode(raw, text.data(), text.size(), false) != 8)
            return false;
    } catch (const Botan::Exception&) {
        return false;
    }
    const int64_t seconds = int64_t(LoadLE64(raw));
    if (seconds < 0)
        return false;
    constexpr int64_t DaysFromYear1To1970 = 719162;
    int64_t year;
    unsigned month, day;
    CivilFromDays(seconds / 86400 - DaysFromYear1To1970, year, month, day);
    if (year > 9999)
        return false;
    const unsigned secondOfDay = unsigned(seconds % 86400);
    std::memcpy(iso, "0000-00-00T00:00:00Z", IsoTimeLength);
    PutDigits(iso, unsigned(year), 4);
    PutDigits(iso + 5, month, 2);
    PutDigits(iso + 8, day, 2);
    PutDigits(iso + 11, secondOfDay / 3600, 2);
    PutDigits(iso + 14, secondOfDay / 60 % 60, 2);
    PutDigits(iso + 17, secondOfDay % 60, 2);
    return true;
}

bool IsTimeElement(std::string_view name) {
    return name.ends_with("Time") || name.ends_with("Changed");
}

struct TStartTag {
    std::string_view FName;
    size_t FBegin = 0; // '<'
    size_t FClose = 0; // '>' or the '/' of "/>"
    size_t FEnd = 0;   // after '>'
    bool FSelfClosing = false;
    bool FProtected = false;
    size_t FProtectedBegin = 0, FProtectedEnd = 0; // the attribute, with the blanks before it
};

class TXmlRewriter {
public:
    TXmlRewriter(const TXmlSource& source, TInnerStream& stream)
        : FSource(source), FIn(source.FXml), FStream(stream), FOut(ExpectedOutput(source)) {}

    TRewrittenXml Run() {
        bool sawRoot = false;
        while (FPos < FIn.size()) {
            const size_t lt = FIn.find('<', FPos);
            if (lt == std::string_view::npos)
                break;
            FPos = lt;
            if (StartsWith("<?"))
                CopyThrough("?>");
            else if (StartsWith("<!--"))
                CopyThrough("-->");
            else if (StartsWith("<![CDATA["))
                CopyThrough("]]>");
            else if (StartsWith("<!"))
                CopyThrough(">");
            else if (StartsWith("</"))
                EndTag();
            else {
                sawRoot = true;
                StartTag();
            }
        }
        if (!sawRoot || !FStack.empty())
            Fail(ekFormat, NotWellFormed);
        CopyInputUpTo(FIn.size());
        return {std::move(FOut), std::move(FHeaderHash)};
    }

private:
    // Room for the text with its protected values decoded and attachments in Base64.
    static size_t ExpectedOutput(const TXmlSource& source) {
        size_t binaryBytes = 0;
        for (const TBinaryRef& binary : source.FBinaries)
            binaryBytes += binary.FSize;
        return source.FXml.size() + source.FXml.size() / 8 + binaryBytes / 3 * 4 + 4096;
    }

    bool StartsWith(std::string_view prefix) const { return FIn.substr(FPos, prefix.size()) == prefix; }

    void Append(std::string_view text) { FOut.Append(text); }

    // What the rewriter leaves unchanged is copied in long runs, just before the next
    // change, and once at the end.
    void CopyInputUpTo(size_t end) {
        Append(FIn.substr(FCopied, end - FCopied));
        FCopied = end;
    }

    void CopyThrough(std::string_view terminator) {
        const size_t end = FIn.find(terminator, FPos);
        if (end == std::string_view::npos)
            Fail(ekFormat, NotWellFormed);
        FPos = end + terminator.size();
    }

    size_t NameEnd(size_t from) const {
        size_t i = from;
        while (i < FIn.size() && !IsSpace(FIn[i]) && FIn[i] != '>' && FIn[i] != '/' && FIn[i] != '=')
            ++i;
        if (i == from || i >= FIn.size())
            Fail(ekFormat, NotWellFormed);
        return i;
    }

    size_t SkipSpace(size_t i) const {
        while (i < FIn.size() && IsSpace(FIn[i]))
            ++i;
        if (i >= FIn.size())
            Fail(ekFormat, NotWellFormed);
        return i;
    }

    TStartTag ParseStartTag() const {
        TStartTag tag;
        tag.FBegin = FPos;
        size_t i = NameEnd(FPos + 1);
        tag.FName = FIn.substr(FPos + 1, i - FPos - 1);
        for (;;) {
            const size_t attrBegin = i;
            i = SkipSpace(i);
            if (FIn[i] == '>' || FIn[i] == '/') {
                tag.FSelfClosing = FIn[i] == '/';
                tag.FClose = i;
                if (tag.FSelfClosing && (i + 1 >= FIn.size() || FIn[i + 1] != '>'))
                    Fail(ekFormat, NotWellFormed);
                tag.FEnd = i + (tag.FSelfClosing ? 2 : 1);
                return tag;
            }
            if (i == attrBegin)
                Fail(ekFormat, NotWellFormed);
            const size_t nameEnd = NameEnd(i);
            const std::string_view name = FIn.substr(i, nameEnd - i);
            i = SkipSpace(nameEnd);
            if (FIn[i] != '=')
                Fail(ekFormat, NotWellFormed);
            i = SkipSpace(i + 1);
            const char quote = FIn[i];
            if (quote != '"' && quote != '\'')
                Fail(ekFormat, NotWellFormed);
            const size_t valueEnd = FIn.find(quote, i + 1);
            if (valueEnd == std::string_view::npos)
                Fail(ekFormat, NotWellFormed);
            if (name == "Protected" && EqualsNoCase(FIn.substr(i + 1, valueEnd - i - 1), "True")) {
                tag.FProtected = true;
                tag.FProtectedBegin = attrBegin;
                tag.FProtectedEnd = valueEnd + 1;
            }
            i = valueEnd + 1;
        }
    }

    // Text of a text-only element and the position after its end tag; false when other markup follows.
    bool TextContent(const TStartTag& tag, std::string_view& text, size_t& after) const {
        if (tag.FSelfClosing) {
            text = {};
            after = tag.FEnd;
            return true;
        }
        const size_t lt = FIn.find('<', tag.FEnd);
        if (lt == std::string_view::npos || FIn.substr(lt, 2) != "</" ||
            FIn.substr(lt + 2, tag.FName.size()) != tag.FName)
            return false;
        const size_t gt = SkipSpace(lt + 2 + tag.FName.size());
        if (FIn[gt] != '>')
            return false;
        text = FIn.substr(tag.FEnd, lt - tag.FEnd);
        after = gt + 1;
        return true;
    }

    void StartTag() {
        const TStartTag tag = ParseStartTag();
        std::string_view text;
        size_t after = 0;
        if (tag.FProtected) {
            if (!TextContent(tag, text, after))
                Fail(ekFormat, NotWellFormed);
            CopyInputUpTo(tag.FBegin);
            ProtectedElement(tag, text);
            FPos = FCopied = after;
            return;
        }
        if (tag.FName == "HeaderHash" && FStack.size() == 2 && FStack[1] == "Meta" &&
            TextContent(tag, text, after))
            FHeaderHash = text;
        char iso[IsoTimeLength];
        if (FSource.FBinaryTimes && IsTimeElement(tag.FName) && TextContent(tag, text, after) &&
            BinaryTimeToIso(text, iso)) {
            CopyInputUpTo(tag.FEnd);
            Append(std::string_view(iso, IsoTimeLength));
            FCopied = tag.FEnd + text.size();
            FPos = after;
            return;
        }
        if (tag.FSelfClosing && IsMeta(tag.FName, FStack.size()) && !FSource.FBinaries.empty()) {
            CopyInputUpTo(tag.FBegin);
            Append("<Meta>");
            WriteBinaries();
            Append("</Meta>");
            FPos = FCopied = tag.FEnd;
            return;
        }
        if (!tag.FSelfClosing)
            FStack.push_back(tag.FName);
        FPos = tag.FEnd;
    }

    void EndTag() {
        const size_t nameEnd = NameEnd(FPos + 2);
        const std::string_view name = FIn.substr(FPos + 2, nameEnd - FPos - 2);
        const size_t gt = SkipSpace(nameEnd);
        if (FStack.empty() || FStack.back() != name || FIn[gt] != '>')
            Fail(ekFormat, NotWellFormed);
        FStack.pop_back();
        if (!FBinariesWritten && !FSource.FBinaries.empty()) {
            if (IsMeta(name, FStack.size())) {
                CopyInputUpTo(FPos);
                WriteBinaries();
            } else if (FStack.empty() && name == "KeePassFile") {
                CopyInputUpTo(FPos);
                Append("<Meta>");
                WriteBinaries();
                Append("</Meta>");
            }
        }
        FPos = gt + 1;
    }

    bool IsMeta(std::string_view name, size_t parentDepth) const {
        return name == "Meta" && parentDepth == 1 && FStack.front() == "KeePassFile";
    }

    void ProtectedElement(const TStartTag& tag, std::string_view base64) {
        TBytes value(Botan::base64_decode_max_output(base64.size()));
        try {
            value.resize(Botan::base64_decode(value.data(), base64.data(), base64.size(), true));
        } catch (const Botan::Exception&) {
            Fail(ekFormat, "A protected value of the database is not valid Base64.");
        }
        FStream.Apply(value.data(), value.size());

        const bool isText = !FStack.empty() && FStack.back() == "String";
        Append(FIn.substr(tag.FBegin, tag.FProtectedBegin - tag.FBegin));
        Append(FIn.substr(tag.FProtectedEnd, tag.FClose - tag.FProtectedEnd));
        if (isText) {
            Append(" ProtectInMemory=\"True\">");
            AppendEscaped(value);
        } else {
            Append(">");
            AppendBase64(value.data(), value.size());
        }
        Append("</");
        Append(tag.FName);
        Append(">");
    }

    // Line breaks stay as they are, as in the unprotected values around them.
    void AppendEscaped(const TBytes& value) {
        const char* p = reinterpret_cast<const char*>(value.data());
        const char* end = p + value.size();
        const char* run = p;
        for (; p < end; ++p) {
            const char* entity = nullptr;
            switch (*p) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            default:
                continue;
            }
            Append(std::string_view(run, size_t(p - run)));
            Append(entity);
            run = p + 1;
        }
        Append(std::string_view(run, size_t(end - run)));
    }

    // In pieces through a small buffer: attachments can be large.
    void AppendBase64(const uint8_t* data, size_t size) {
        constexpr size_t PieceBytes = 3 * 1024; // a multiple of 3: padding only at the end
        char piece[PieceBytes / 3 * 4];
        for (size_t done = 0; done < size;) {
            const size_t take = std::min(PieceBytes, size - done);
            size_t consumed = 0;
            Append(std::string_view(piece, Botan::base64_encode(piece, data + done, take, consumed, true)));
            done += take;
        }
        Botan::secure_scrub_memory(piece, sizeof piece);
    }

    void WriteBinaries() {
        Append("<Binaries>");
        for (size_t id = 0; id < FSource.FBinaries.size(); ++id) {
            Append("<Binary ID=\"");
            Append(std::to_string(id));
            Append("\" Compressed=\"False\">");
            AppendBase64(FSource.FBinaries[id].FData, FSource.FBinaries[id].FSize);
            Append("</Binary>");
        }
        Append("</Binaries>");
        FBinariesWritten = true;
    }

    const TXmlSource& FSource;
    std::string_view FIn;
    TInnerStream& FStream;
    size_t FPos = 0;
    size_t FCopied = 0; // the input before this is in the output
    TUtf16Builder FOut;
    std::vector<std::string_view> FStack;
    bool FBinariesWritten = false;
    std::string FHeaderHash;
};

} // namespace

TRewrittenXml RewriteXml(const TXmlSource& source, TInnerStream& stream) {
    return TXmlRewriter(source, stream).Run();
}

} // namespace Kdbx
