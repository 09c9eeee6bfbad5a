#pragma once
// Overwriting secrets before their memory is released.
//
// Qt strings share their buffers implicitly. A buffer is only overwritten while
// this holder is its sole owner: writing into a shared buffer would corrupt the
// other holders, and detaching first would only wipe a fresh copy.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string>

namespace Oxa {

// Zeroes raw memory in a way the optimiser may not drop.
void WipeBytes(void* data, std::size_t size) noexcept;

// Overwrites the characters with zeros (when not shared) and empties the text.
void WipeString(QString& text) noexcept;
void WipeString(std::u16string& text) noexcept;
void WipeString(std::string& text) noexcept;

// Overwrites the bytes with zeros (when not shared) and empties the array.
void WipeByteArray(QByteArray& bytes) noexcept;

// Holds a secret byte buffer and wipes it when it goes out of scope.
class WipedBytes {
public:
    WipedBytes() = default;
    explicit WipedBytes(QByteArray bytes) : FBytes(std::move(bytes)) {}
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    ~WipedBytes() { WipeByteArray(FBytes); }

    QByteArray& Bytes() { return FBytes; }
    const QByteArray& Bytes() const { return FBytes; }

private:
    QByteArray FBytes;
};

} // namespace Oxa
