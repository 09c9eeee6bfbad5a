#include "Oxa.Wipe.h"

#include "Oxa.LargeBlock.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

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

WipedLargeBytes::WipedLargeBytes(std::size_t capacity)
    : FData(static_cast<char*>(AllocateLarge(capacity))), FCapacity(capacity) {}

WipedLargeBytes::~WipedLargeBytes() {
    Release();
}

WipedLargeBytes::WipedLargeBytes(WipedLargeBytes&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)), FSize(std::exchange(other.FSize, 0)),
      FCapacity(std::exchange(other.FCapacity, 0)), FUsed(std::exchange(other.FUsed, 0)) {}

WipedLargeBytes& WipedLargeBytes::operator=(WipedLargeBytes&& other) noexcept {
    if (this != &other) {
        Release();
        FData = std::exchange(other.FData, nullptr);
        FSize = std::exchange(other.FSize, 0);
        FCapacity = std::exchange(other.FCapacity, 0);
        FUsed = std::exchange(other.FUsed, 0);
    }
    return *this;
}

void WipedLargeBytes::Resize(std::size_t size) {
    if (size > FCapacity)
        throw std::length_error("WipedLargeBytes::Resize beyond the capacity");
    FSize = size;
    FUsed = std::max(FUsed, size);
}

void WipedLargeBytes::Release() noexcept {
    WipeBytes(FData, FUsed);
    FreeLarge(FData, FCapacity);
    FData = nullptr;
    FSize = FCapacity = FUsed = 0;
}

} // namespace Oxa
