#include "Kdbx.CompositeKey.h"

#include <botan/base64.h>
#include <botan/exceptn.h>
#include <botan/hash.h>
#include <botan/hex.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace Kdbx {
namespace {

// Key files larger than this are only ever hashed, so they are never held whole.
constexpr size_t MaxStructuredKeyFile = 1024 * 1024;

[[noreturn]] void FailKeyFile(const std::string& path, const std::string& why) {
    Fail(ekKeyFile, "Cannot read the key file \"" + path + "\": " + why);
}

TBytes Sha256(const uint8_t* data, size_t size) {
    auto hash = Botan::HashFunction::create_or_throw("SHA-256");
    hash->update(data, size);
    return hash->final();
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

TBytes HexToBytes(const std::string& hex, const std::string& path) {
    std::string digits;
    for (char c : hex) {
        if (IsHexDigit(c))
            digits += c;
        else if (!std::isspace(static_cast<unsigned char>(c)))
            FailKeyFile(path, "the key data is not hexadecimal");
    }
    if (digits.size() % 2 != 0)
        FailKeyFile(path, "the key data is not hexadecimal");
    TBytes bytes = Botan::hex_decode_locked(digits);
    Botan::secure_scrub_memory(digits.data(), digits.size());
    return bytes;
}

// Returns false when the file is not an XML key file, so the other forms are tried.
bool ReadXmlKeyFile(const TBytes& content, const std::string& path, TBytes& key) {
    // Parsed in place in a wiped copy, so the key text is not left in the parser's memory.
    TBytes buffer = content;
    pugi::xml_document doc;
    if (!doc.load_buffer_inplace(buffer.data(), buffer.size()))
        return false;
    const pugi::xml_node root = doc.child("KeyFile");
    if (!root)
        return false;
    const std::string version = root.child("Meta").child_value("Version");
    const pugi::xml_node data = root.child("Key").child("Data");
    std::string text = data.child_value();
    if (version.rfind("1.", 0) == 0) {
        try {
            key = Botan::base64_decode(text.data(), text.size());
        } catch (const Botan::Exception&) {
            FailKeyFile(path, "the key data is not Base64");
        }
    } else if (version.rfind("2.", 0) == 0) {
        key = HexToBytes(text, path);
        const TBytes hash = Sha256(key.data(), key.size());
        std::vector<uint8_t> expected;
        try {
            expected = Botan::hex_decode(data.attribute("Hash").value());
        } catch (const Botan::Exception&) {
            FailKeyFile(path, "the key hash is not hexadecimal; the file is damaged");
        }
        if (expected.size() != 4 || !std::equal(expected.begin(), expected.end(), hash.begin()))
            FailKeyFile(path, "the key data does not match its hash; the file is damaged");
    } else {
        FailKeyFile(path, "the key file version \"" + version + "\" is not supported");
    }
    Botan::secure_scrub_memory(text.data(), text.size());
    return true;
}

TBytes HashStream(std::ifstream& file, const std::string& path) {
    auto hash = Botan::HashFunction::create_or_throw("SHA-256");
    TBytes chunk(64 * 1024);
    while (file) {
        file.read(reinterpret_cast<char*>(chunk.data()), std::streamsize(chunk.size()));
        hash->update(chunk.data(), size_t(file.gcount()));
    }
    if (file.bad())
        FailKeyFile(path, std::strerror(errno));
    return hash->final();
}

} // namespace

TBytes ReadKeyFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        FailKeyFile(path, std::strerror(errno));
    const std::streamoff size = file.tellg();
    file.seekg(0);
    if (size < 0 || size_t(size) > MaxStructuredKeyFile)
        return HashStream(file, path);

    TBytes content(size_t(size), 0);
    if (!file.read(reinterpret_cast<char*>(content.data()), size))
        FailKeyFile(path, std::strerror(errno));

    TBytes key;
    if (ReadXmlKeyFile(content, path, key))
        return key;
    if (content.size() == 32)
        return content;
    if (content.size() == 64 &&
        std::all_of(content.begin(), content.end(), [](uint8_t c) { return IsHexDigit(char(c)); }))
        return Botan::hex_decode_locked(reinterpret_cast<const char*>(content.data()), content.size());
    return Sha256(content.data(), content.size());
}

TBytes MakeCompositeKey(const TChars& passwordUtf8, const std::string& keyFilePath) {
    auto hash = Botan::HashFunction::create_or_throw("SHA-256");
    if (!passwordUtf8.empty() || keyFilePath.empty()) {
        auto passwordHash = Botan::HashFunction::create_or_throw("SHA-256");
        passwordHash->update(reinterpret_cast<const uint8_t*>(passwordUtf8.data()), passwordUtf8.size());
        hash->update(passwordHash->final());
    }
    if (!keyFilePath.empty())
        hash->update(ReadKeyFile(keyFilePath));
    return hash->final();
}

} // namespace Kdbx
