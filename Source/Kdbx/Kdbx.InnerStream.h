#pragma once
// The key stream that protected XML values are XOR-ed with, in document order.

#include "Kdbx.Bytes.h"

#include <memory>

namespace Botan {
class StreamCipher;
}

namespace Kdbx {

class TInnerStream {
public:
    // id: 0 none, 2 Salsa20, 3 ChaCha20 (the ids stored in the file).
    TInnerStream(uint32_t id, const TBytes& key);
    ~TInnerStream();

    void Apply(uint8_t* data, size_t size);

private:
    std::unique_ptr<Botan::StreamCipher> FCipher; // null: values are stored as they are
};

} // namespace Kdbx
