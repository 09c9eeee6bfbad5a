#include "UUID.h"

#include <algorithm>

namespace Import {

TUUID TUUID::FromBase64(const QString& text) {
    TUUID result;
    const QByteArray decoded = QByteArray::fromBase64(text.toLatin1());
    const qsizetype count = std::min<qsizetype>(decoded.size(), 16);
    for (qsizetype i = 0; i < count; ++i)
        result.FBytes[15 - i] = std::uint8_t(decoded[i]);
    return result;
}

TUUID TUUID::FromBytes(const QByteArray& bytes) {
    TUUID result;
    if (bytes.size() >= 16)
        std::copy_n(bytes.constData(), 16, result.FBytes.begin());
    return result;
}

TUUID TUUID::FromInteger(std::uint32_t value) {
    TUUID result;
    for (int i = 0; i < 4; ++i)
        result.FBytes[i] = std::uint8_t(value >> (8 * i));
    return result;
}

std::uint32_t TUUID::Word(int index) const {
    std::uint32_t word = 0;
    for (int i = 3; i >= 0; --i)
        word = (word << 8) | FBytes[4 * index + i];
    return word;
}

bool TUUID::IsEmpty() const {
    return std::all_of(FBytes.begin(), FBytes.end(), [](std::uint8_t b) { return b == 0; });
}

QString TUUID::ToString() const {
    if (Word(1) != 0 || Word(2) != 0 || Word(3) != 0) {
        QByteArray bigEndian(16, '\0');
        std::reverse_copy(FBytes.begin(), FBytes.end(), bigEndian.begin());
        return QString::fromLatin1(bigEndian.toHex().toUpper());
    }
    if (Word(0) != 0)
        return QStringLiteral("%1").arg(Word(0), 4, 16, QLatin1Char('0')).toUpper();
    return QString();
}

} // namespace Import
