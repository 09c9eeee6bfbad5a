// The locale's Windows code page and the conversions through iconv.

#include "Oxa.AnsiCodePage.h"

#include <gtest/gtest.h>

using namespace Oxa;

TEST(AnsiCodePage, LanguageDecidesTheCodePage) {
    const struct {
        const char* locale;
        int codePage;
    } cases[] = {
        {"cs_CZ.UTF-8", 1250}, {"pl", 1250},    {"hu_HU", 1250},       {"sk-SK", 1250},
        {"sl", 1250},          {"hr_HR", 1250}, {"ro_RO", 1250},       {"ru_RU.UTF-8", 1251},
        {"uk", 1251},          {"bg", 1251},    {"sr_RS", 1251},       {"mk", 1251},
        {"be_BY", 1251},       {"el_GR", 1253}, {"tr_TR", 1254},       {"he_IL", 1255},
        {"ar_EG", 1256},       {"fa_IR", 1256}, {"lt_LT", 1257},       {"lv", 1257},
        {"et_EE", 1257},       {"vi_VN", 1258}, {"en_US.UTF-8", 1252}, {"de_DE", 1252},
        {"C", 1252},           {"", 1252},      {"CS_CZ", 1250},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnsiCodePageOfLocale(QString::fromLatin1(c.locale)), c.codePage) << c.locale;
}

TEST(AnsiCodePage, TextBecomesBytesOfTheCodePageAndBack) {
    const struct {
        const char16_t* text;
        int codePage;
        QByteArray bytes;
    } cases[] = {
        {u"Pässwörd €", 1252, QByteArray("P\xE4ssw\xF6rd \x80")},
        {u"Heslo-ěščřž", 1250, QByteArray("Heslo-\xEC\x9A\xE8\xF8\x9E")},
        {u"Привет", 1251, QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2")},
        {u"", 1252, QByteArray()},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        QByteArray bytes = "stale";
        ASSERT_TRUE(EncodeToCodePage(text, c.codePage, bytes)) << c.codePage;
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(DecodeFromCodePage(bytes, c.codePage), text);
    }
}

TEST(AnsiCodePage, CharactersOutsideTheCodePageAreRefused) {
    QByteArray bytes = "kept";
    EXPECT_FALSE(EncodeToCodePage(QStringLiteral("Привет"), 1252, bytes));
    EXPECT_FALSE(EncodeToCodePage(QStringLiteral("a"), 99999, bytes));
    EXPECT_EQ(bytes, "kept");
    // 0x81 is undefined in 1252.
    EXPECT_EQ(DecodeFromCodePage(QByteArray("a\x81"
                                            "b"),
                                 1252),
              QStringLiteral(u"a\uFFFDb"));
    EXPECT_TRUE(DecodeFromCodePage("a", 99999).isNull());
}
