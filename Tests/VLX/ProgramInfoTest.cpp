// The small texts: language codes, time, build date and version.

#include "VLX.ProgramInfo.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

using namespace VLX;

namespace {

TEST(ProgramInfo, LanguageOfCode) {
    const struct {
        const char* Code;
        TVlxLanguage Language;
    } cases[] = {{"en", vlxlngEnglish}, {"CS", vlxlngCzech},   {"de", vlxlngGermany},
                 {"Fr", vlxlngFrance},  {"sk", vlxlngEnglish}, {"", vlxlngEnglish}};
    for (const auto& c : cases)
        EXPECT_EQ(VlxLanguageOfCode(c.Code), c.Language) << c.Code;
}

TEST(ProgramInfo, Texts) {
    EXPECT_TRUE(
        QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(NowText()).hasMatch());
    EXPECT_TRUE(QRegularExpression("^20\\d\\d-\\d\\d-\\d\\d$").match(BuildDateText(false)).hasMatch())
        << BuildDateText(false).toStdString();
    EXPECT_TRUE(QRegularExpression("^20\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                    .match(BuildDateText(true))
                    .hasMatch());
    const QStringList version = ProgramVersionText(3).split('.');
    ASSERT_EQ(version.size(), 3);
    EXPECT_EQ(ProgramVersionText(1), version[0]);
    EXPECT_EQ(ProgramVersionText(2), version[0] + "." + version[1]);
}

} // namespace
