// What follows the decryption of a KDBX file, each stage on the raw input: the
// KDBX 3 hashed blocks, the gzip payload, the KDBX 4 inner header and the XML
// rewriter (protected values, attachments, binary times).

#include "Kdbx.Error.h"
#include "Kdbx.InnerStream.h"
#include "Kdbx.Payload.h"
#include "Kdbx.XmlRewriter.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace Kdbx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TBytes input(data, data + size);
    try {
        const TBytes start(data, data + (size < 32 ? size : 32));
        (void)ReadKdbx3Blocks(input, start);
    } catch (const TKdbxError&) {
    }
    try {
        const TPayload payload(input, true);
        (void)payload.Bytes();
    } catch (const TKdbxError&) {
    }
    try {
        const TInnerHeader inner = ReadInnerHeader(std::span<const uint8_t>(input.data(), input.size()));
        TXmlSource source;
        source.FXml =
            std::string_view(reinterpret_cast<const char*>(data) + inner.FXmlOffset, size - inner.FXmlOffset);
        source.FBinaryTimes = true;
        for (const TSpan& binary : inner.FBinaries)
            source.FBinaries.push_back({data + binary.FOffset, binary.FSize});
        TInnerStream stream(0, TBytes());
        (void)RewriteXml(source, stream);
    } catch (const TKdbxError&) {
    }
    try {
        // The same text as a KDBX 3 payload: no inner header, times as text, a
        // Salsa20 stream over protected values.
        TXmlSource source;
        source.FXml = std::string_view(reinterpret_cast<const char*>(data), size);
        TInnerStream stream(2, TBytes(32, 7));
        (void)RewriteXml(source, stream);
    } catch (const TKdbxError&) {
    }
    return 0;
}
