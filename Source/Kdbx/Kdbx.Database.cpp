#include "Kdbx.Database.h"

#include "Kdbx.CompositeKey.h"
#include "Kdbx.Header.h"
#include "Kdbx.KeyDerivation.h"
#include "Kdbx.Payload.h"
#include "Kdbx.XmlRewriter.h"

#include <botan/base64.h>
#include <botan/hash.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace Kdbx {
namespace {

std::vector<uint8_t> ReadDatabaseFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        Fail(ekFile, "Cannot read the database file \"" + path + "\": it is a folder.");
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        Fail(ekFile, "Cannot open the database file \"" + path + "\": " + std::strerror(errno));
    const std::streamoff size = file.tellg();
    if (size < 0)
        Fail(ekFile, "Cannot read the database file \"" + path + "\".");
    if (size_t(size) > MaxDatabaseFile)
        Fail(ekLimit, "The database file is larger than " + std::to_string(MaxDatabaseFile >> 20) + " MiB.");
    std::vector<uint8_t> content(static_cast<size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(content.data()), size))
        Fail(ekFile, "Cannot read the database file \"" + path + "\": " + std::strerror(errno));
    return content;
}

TBytes Hash(const char* algorithm, std::initializer_list<std::pair<const uint8_t*, size_t>> parts) {
    auto hash = Botan::HashFunction::create_or_throw(algorithm);
    for (const auto& [data, size] : parts)
        hash->update(data, size);
    return hash->final();
}

std::string_view XmlText(std::span<const uint8_t> payload, size_t offset) {
    std::string_view xml(reinterpret_cast<const char*>(payload.data()) + offset, payload.size() - offset);
    if (xml.starts_with("\xEF\xBB\xBF"))
        xml.remove_prefix(3);
    return xml;
}

TUtf16Builder ReadKdbx4(const std::vector<uint8_t>& file, const TKdbxHeader& header,
                        const TBytes& transformedKey) {
    const uint8_t one = 1;
    const TBytes hmacKey = Hash("SHA-512", {{header.FMasterSeed.data(), header.FMasterSeed.size()},
                                            {transformedKey.data(), transformedKey.size()},
                                            {&one, 1}});
    TBytes body = ReadKdbx4Body(file.data(), file.size(), header, hmacKey);
    const TBytes key = Hash("SHA-256", {{header.FMasterSeed.data(), header.FMasterSeed.size()},
                                        {transformedKey.data(), transformedKey.size()}});
    DecryptPayload(header.FCipher, key, header.FIV, body);
    RemovePadding(header.FCipher, body);
    const TPayload unpacked(std::move(body), header.FGzip);
    const std::span<const uint8_t> payload = unpacked.Bytes();

    const TInnerHeader inner = ReadInnerHeader(payload);
    TInnerStream stream(inner.FStreamId, inner.FStreamKey);
    TXmlSource source{XmlText(payload, inner.FXmlOffset), true, {}};
    for (const TSpan& binary : inner.FBinaries)
        source.FBinaries.push_back({payload.data() + binary.FOffset, binary.FSize});
    return RewriteXml(source, stream).FXml;
}

// KDBX 2.x is read the same way.
TUtf16Builder ReadKdbx3(const std::vector<uint8_t>& file, const TKdbxHeader& header,
                        const TBytes& transformedKey) {
    const TBytes key = Hash("SHA-256", {{header.FMasterSeed.data(), header.FMasterSeed.size()},
                                        {transformedKey.data(), transformedKey.size()}});
    TBytes plain(file.begin() + std::ptrdiff_t(header.FSize), file.end());
    DecryptPayload(header.FCipher, key, header.FIV, plain);
    // The block stream ends itself, so the cipher padding after it needs no reading.
    TBytes blocks = ReadKdbx3Blocks(plain, header.FStreamStartBytes);
    plain = TBytes();
    const TPayload payload(std::move(blocks), header.FGzip);

    TInnerStream stream(header.FInnerStreamId, header.FProtectedStreamKey);
    TRewrittenXml xml = RewriteXml({XmlText(payload.Bytes(), 0), false, {}}, stream);
    // 2.x files have no header hash; 3.x writers may leave it out too.
    if (!xml.FHeaderHash.empty()) {
        const TBytes actual = Hash("SHA-256", {{file.data(), header.FSize}});
        if (xml.FHeaderHash != Botan::base64_encode(actual.data(), actual.size()))
            Fail(ekFormat, "The database header is damaged (its hash does not match).");
    }
    return std::move(xml.FXml);
}

} // namespace

TUtf16Builder ReadDatabaseXml(const std::string& path, const TChars& passwordUtf8,
                              const std::string& keyFilePath, const TCancelFlag& cancel) {
    cancel.Check();
    const std::vector<uint8_t> file = ReadDatabaseFile(path);
    const TKdbxHeader header = ReadHeader(file.data(), file.size());
    const TBytes transformedKey =
        TransformKey(MakeCompositeKey(passwordUtf8, keyFilePath), header.FKdf, cancel);
    return header.FMajor == 4 ? ReadKdbx4(file, header, transformedKey)
                              : ReadKdbx3(file, header, transformedKey);
}

} // namespace Kdbx
