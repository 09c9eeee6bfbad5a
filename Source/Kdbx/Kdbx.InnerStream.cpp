#include "Kdbx.InnerStream.h"

#include <botan/hash.h>
#include <botan/stream_cipher.h>

namespace Kdbx {

TInnerStream::TInnerStream(uint32_t id, const TBytes& key) {
    switch (id) {
    case 0:
        return;
    case 2: {
        static const uint8_t SalsaIv[8] = {0xE8, 0x30, 0x09, 0x4B, 0x97, 0x20, 0x5D, 0x2A};
        auto sha256 = Botan::HashFunction::create_or_throw("SHA-256");
        sha256->update(key);
        FCipher = Botan::StreamCipher::create_or_throw("Salsa20");
        FCipher->set_key(sha256->final());
        FCipher->set_iv(SalsaIv, sizeof SalsaIv);
        return;
    }
    case 3: {
        auto sha512 = Botan::HashFunction::create_or_throw("SHA-512");
        sha512->update(key);
        const TBytes digest = sha512->final();
        FCipher = Botan::StreamCipher::create_or_throw("ChaCha(20)");
        FCipher->set_key(digest.data(), 32);
        FCipher->set_iv(digest.data() + 32, 12);
        return;
    }
    default:
        Fail(ekUnsupported, "The database protects its values with an unsupported stream cipher (" +
                                std::to_string(id) + ").");
    }
}

TInnerStream::~TInnerStream() = default;

void TInnerStream::Apply(uint8_t* data, size_t size) {
    if (FCipher)
        FCipher->cipher1(data, size);
}

} // namespace Kdbx
