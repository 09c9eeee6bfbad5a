#include "Oxa.Wipe.h"

#include <cstring>

namespace Oxa {

void WipeBytes(void* data, std::size_t size) noexcept {
    if (data && size)
        explicit_bzero(data, size);
}

void WipeString(QString& text) noexcept {
    if (text.isDetached())
        WipeBytes(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

void WipeString(std::u16string& text) noexcept {
    WipeBytes(text.data(), text.size() * sizeof(char16_t));
    text.clear();
}

void WipeString(std::string& text) noexcept {
    WipeBytes(text.data(), text.size());
    text.clear();
}

void WipeByteArray(QByteArray& bytes) noexcept {
    if (bytes.isDetached())
        WipeBytes(bytes.data(), static_cast<std::size_t>(bytes.size()));
    bytes.clear();
}

} // namespace Oxa
