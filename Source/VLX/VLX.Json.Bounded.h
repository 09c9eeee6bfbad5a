#pragma once
// Parsing server JSON (answers, error bodies, message tables) without recursion
// and with a bound on nesting: a crafted answer of nested brackets must neither
// run the stack out here nor in any code that walks the tree afterwards.

#include "VLX.Json.Values.h"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstddef>
#include <type_traits>

namespace VLX {

// Server objects nest a handful of levels; this leaves ample room.
constexpr unsigned MaxJsonDepth = 64;

enum class TJsonParse { Ok, Malformed, TooDeep };

namespace JsonDetail {

// Passes every event on and stops the parse at the first array or object that
// would go deeper than MaxJsonDepth.
template <typename Handler> struct TDepthLimit {
    using Ch = char;
    Handler& Next;
    unsigned Depth = 0;
    bool TooDeep = false;

    bool Null() { return Next.Null(); }
    bool Bool(bool b) { return Next.Bool(b); }
    bool Int(int i) { return Next.Int(i); }
    bool Uint(unsigned u) { return Next.Uint(u); }
    bool Int64(int64_t i) { return Next.Int64(i); }
    bool Uint64(uint64_t u) { return Next.Uint64(u); }
    bool Double(double d) { return Next.Double(d); }
    bool RawNumber(const Ch* s, rapidjson::SizeType n, bool copy) { return Next.RawNumber(s, n, copy); }
    bool String(const Ch* s, rapidjson::SizeType n, bool copy) { return Next.String(s, n, copy); }
    bool Key(const Ch* s, rapidjson::SizeType n, bool copy) { return Next.Key(s, n, copy); }
    bool StartObject() { return Enter() && Next.StartObject(); }
    bool EndObject(rapidjson::SizeType n) {
        --Depth;
        return Next.EndObject(n);
    }
    bool StartArray() { return Enter() && Next.StartArray(); }
    bool EndArray(rapidjson::SizeType n) {
        --Depth;
        return Next.EndArray(n);
    }

private:
    bool Enter() {
        if (++Depth <= MaxJsonDepth)
            return true;
        TooDeep = true;
        return false;
    }
};

template <unsigned Flags, typename Document, typename Stream>
TJsonParse ParseStream(Document& document, Stream& stream) {
    TJsonParse result = TJsonParse::Ok;
    auto generate = [&](auto& handler) {
        TDepthLimit<std::remove_reference_t<decltype(handler)>> limited{handler};
        // The reader's stack holds copies of the texts, secrets among them.
        rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, TWipingAllocator> reader;
        const rapidjson::ParseResult parsed =
            reader.Parse<Flags | rapidjson::kParseIterativeFlag>(stream, limited);
        if (!parsed.IsError())
            return true;
        result = limited.TooDeep ? TJsonParse::TooDeep : TJsonParse::Malformed;
        return false;
    };
    document.Populate(generate);
    if (result != TJsonParse::Ok)
        document.SetNull();
    return result;
}

} // namespace JsonDetail

// Parses size bytes of text into the document (null when it fails).
template <typename Document>
TJsonParse ParseJsonBounded(Document& document, const char* text, std::size_t size) {
    rapidjson::MemoryStream memory(text, size);
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
    return JsonDetail::ParseStream<rapidjson::kParseDefaultFlags>(document, stream);
}

// Parses the zero-terminated text in place: the document's texts point into it.
template <typename Document> TJsonParse ParseJsonBoundedInsitu(Document& document, char* text) {
    rapidjson::InsituStringStream stream(text);
    return JsonDetail::ParseStream<rapidjson::kParseInsituFlag>(document, stream);
}

} // namespace VLX
