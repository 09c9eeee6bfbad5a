// The Windows code page of a language, and texts converted into it.

#include "Oxa.AnsiCodePage.h"

#include <QLocale>

#include <gtest/gtest.h>

TEST(AnsiCodePageTest, LanguagesMapToTheirCodePage) {
    const struct {
        const char* Language;
        int CodePage;
    } cases[] = {{"cs", 1250}, {"pl_PL", 1250}, {"hu", 1250}, {"sk", 1250}, {"sl", 1250},    {"hr", 1250},
                 {"ro", 1250}, {"ru_RU", 1251}, {"uk", 1251}, {"bg", 1251}, {"sr", 1251},    {"mk", 1251},
                 {"be", 1251}, {"el", 1253},    {"tr", 1254}, {"he", 1255}, {"ar", 1256},    {"fa", 1256},
                 {"lt", 1257}, {"lv", 1257},    {"et", 1257}, {"vi", 1258}, {"en_US", 1252}, {"de", 1252},
                 {"C", 1252},  {"", 1252}};
    for (const auto& c : cases)
        EXPECT_EQ(Oxa::AnsiCodePageOfLanguage(QString::fromLatin1(c.Language)), c.CodePage) << c.Language;

    const QLocale old;
    QLocale::setDefault(QLocale(QStringLiteral("el_GR")));
    EXPECT_EQ(Oxa::AnsiCodePageOfLocale(), 1253);
    QLocale::setDefault(old);
}

TEST(AnsiCodePageTest, ConvertsOnlyWhatTheCodePageHolds) {
    bool ok = false;
    EXPECT_EQ(Oxa::ToAnsiCodePage(QStringLiteral("Žluťoučký"), 1250, &ok),
              QByteArray("\x8Elu\x9Dou\xE8k\xFD"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(Oxa::ToAnsiCodePage(QStringLiteral("Пароль"), 1251, &ok),
              QByteArray("\xCF\xE0\xF0\xEE\xEB\xFC"));
    EXPECT_TRUE(ok);
    // ť has no byte in Windows-1252; an unknown code page converts nothing.
    EXPECT_EQ(Oxa::ToAnsiCodePage(QStringLiteral("ťx"), 1252, &ok), QByteArray());
    EXPECT_FALSE(ok);
    EXPECT_EQ(Oxa::ToAnsiCodePage(QStringLiteral("x"), 99999, &ok), QByteArray());
    EXPECT_FALSE(ok);
}
