#pragma once
// The 16-byte identifier that sources give their entries and groups.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace Import {

class TUUID {
public:
    // All zero: the source gave no identifier.
    TUUID() = default;
    // Decoded byte i lands at position 15 - i, so ToString gives the bytes in their order.
    static TUUID FromBase64(const QString& text);
    // The first 16 bytes; empty when there are fewer.
    static TUUID FromBytes(const QByteArray& bytes);
    // The value in the low word.
    static TUUID FromInteger(std::uint32_t value);

    bool IsEmpty() const;
    // 32 upper-case hex digits, most significant byte first; a value that fits the
    // low word in at least 4 digits; empty when empty.
    QString ToString() const;
    // Word 0 is the low word.
    std::uint32_t Word(int index) const;
    const std::array<std::uint8_t, 16>& Bytes() const { return FBytes; }

    bool operator==(const TUUID&) const = default;

private:
    std::array<std::uint8_t, 16> FBytes{};
};

} // namespace Import
