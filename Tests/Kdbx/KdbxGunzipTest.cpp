// Decompression trusts the size in the gzip trailer only as far as deflate allows.

#include "Kdbx.Error.h"
#include "Kdbx.Payload.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

using namespace Kdbx;

namespace {

TBytes GzipOf(const std::string& text) {
    z_stream zs{};
    // Window bits of 16 + MAX_WBITS ask zlib for a gzip wrapper. deflateBound makes the buffer
    // large enough for a single Z_FINISH call.
    EXPECT_EQ(deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    TBytes out(deflateBound(&zs, uLong(text.size())));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = uInt(text.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

void SetStatedSize(TBytes& gzip, uint32_t size) {
    // The last four bytes of a gzip member are its stated uncompressed size, stored little-endian
    // modulo 2^32.
    StoreLE32(gzip.data() + gzip.size() - 4, size);
}

std::string Text(const Oxa::WipedLargeBytes& bytes) {
    return std::string(bytes.Data(), bytes.Size());
}

TEST(KdbxGunzip, ContentComesOutWhole) {
    for (const std::string& text :
         {std::string(), std::string("<KeePassFile/>"), std::string(3000000, 'x')}) {
        SCOPED_TRACE(text.size());
        EXPECT_EQ(Text(Gunzip(GzipOf(text))), text);
    }
}

TEST(KdbxGunzip, AWrongStatedSizeIsRefused) {
    // None of these match the real 100000 bytes, so each is refused.
    for (uint32_t stated : {0u, 13u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(stated);
        TBytes gzip = GzipOf(std::string(100000, 'y'));
        SetStatedSize(gzip, stated);
        EXPECT_THROW(Gunzip(gzip), TKdbxError);
    }
}

} // namespace
