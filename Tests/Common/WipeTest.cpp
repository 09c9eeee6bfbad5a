#include "Oxa.Wipe.h"

#include <gtest/gtest.h>

TEST(Wipe, SharedStringLeavesOtherHolderIntact) {
    QString secret = QStringLiteral("shared-secret").toUpper();
    QString other = secret; // shares the buffer
    Oxa::WipeString(secret);
    EXPECT_TRUE(secret.isEmpty());
    EXPECT_EQ(other, QStringLiteral("SHARED-SECRET"));

    QByteArray bytes = QByteArray("shared-bytes").toUpper();
    QByteArray otherBytes = bytes;
    Oxa::WipeByteArray(bytes);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(otherBytes, QByteArray("SHARED-BYTES"));
}

TEST(Wipe, RawBytesAreZeroed) {
    char buffer[8] = {'s', 'e', 'c', 'r', 'e', 't', '!', '!'};
    Oxa::WipeBytes(buffer, sizeof buffer);
    for (char c : buffer)
        EXPECT_EQ(c, 0);
}

TEST(Wipe, StdStringsAreZeroedAndEmptied) {
    std::u16string wide = u"password";
    char16_t* wideData = wide.data();
    Oxa::WipeString(wide);
    EXPECT_TRUE(wide.empty());
    EXPECT_EQ(wideData[0], 0); // the buffer stays allocated after clear()

    std::string narrow = "password";
    char* narrowData = narrow.data();
    Oxa::WipeString(narrow);
    EXPECT_TRUE(narrow.empty());
    EXPECT_EQ(narrowData[0], 0);
}
