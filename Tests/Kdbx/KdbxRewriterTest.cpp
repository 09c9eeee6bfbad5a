// The rewriter on inputs made for its edges: times at the ends of their range, texts
// that grow on the way out, long attachments, and bytes that are not UTF-8.

#include "Kdbx.Error.h"
#include "Kdbx.XmlRewriter.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <random>
#include <string>

using namespace Kdbx;

namespace {

// The rewritten document, decoded from the UTF-16 the C interface hands out.
QString Rewrite(const std::string& xml, bool binaryTimes, const std::vector<TBinaryRef>& binaries = {}) {
    TInnerStream plain(0, TBytes());
    TRewrittenXml result = RewriteXml({xml, binaryTimes, binaries}, plain);
    char16_t* text = result.FXml.Release();
    const QString copy = QString::fromUtf16(text);
    FreeUtf16(text);
    return copy;
}

QString Document(const QString& root) {
    return QStringLiteral("<KeePassFile><Root>") + root + QStringLiteral("</Root></KeePassFile>");
}

std::string Document(const std::string& root) {
    return "<KeePassFile><Root>" + root + "</Root></KeePassFile>";
}

TEST(KdbxRewriter, BinaryTimesBecomeIsoText) {
    struct Case {
        const char* base64;
        const char* iso; // nullptr: left as it is
    };
    const Case cases[] = {
        {"AAAAAAAAAAA=", "0001-01-01T00:00:00Z"},
        {"Cw953Q4AAAA=", "2024-03-05T13:03:07Z"},
        {"fziGd0kAAAA=", "9999-12-31T23:59:59Z"},
        {"gDiGd0kAAAA=", nullptr}, // year 10000
        {"//////////8=", nullptr}, // negative
        {"////////////", nullptr}, // nine bytes
        {"2024-03-05T13:03:07Z", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base64);
        const std::string element = std::string("<CreationTime>") + c.base64 + "</CreationTime>";
        const QString expected =
            c.iso ? QStringLiteral("<CreationTime>%1</CreationTime>").arg(QLatin1String(c.iso))
                  : QString::fromLatin1(element.c_str());
        EXPECT_EQ(Rewrite(Document(element), true), Document(expected));
    }
    // KDBX 3 keeps its times as text whatever they look like.
    EXPECT_EQ(Rewrite(Document(std::string("<LastAccessTime>AAAAAAAAAAA=</LastAccessTime>")), false),
              Document(QStringLiteral("<LastAccessTime>AAAAAAAAAAA=</LastAccessTime>")));
}

TEST(KdbxRewriter, ProtectedTextsLongerThanTheInputComeOutWhole) {
    // Every '&' grows to five characters: far beyond the room first set aside.
    const std::string value(6000, '&');
    const std::string base64 = QByteArray::fromStdString(value).toBase64().toStdString();
    const std::string xml =
        Document("<String><Key>Password</Key><Value Protected=\"True\">" + base64 + "</Value></String>");
    QString escaped;
    for (size_t i = 0; i < value.size(); ++i)
        escaped += QStringLiteral("&amp;");
    EXPECT_EQ(Rewrite(xml, false),
              Document(QStringLiteral("<String><Key>Password</Key><Value ProtectInMemory=\"True\">") +
                       escaped + QStringLiteral("</Value></String>")));
}

TEST(KdbxRewriter, LongAttachmentsAreWrittenWhole) {
    // Sizes around the encoder's piece of 3072 bytes, and one of several pieces.
    for (size_t size : {3071u, 3072u, 3073u, 20000u}) {
        SCOPED_TRACE(size);
        std::string content(size, '\0');
        std::mt19937 random{unsigned(size)};
        for (char& byte : content)
            byte = char(random());
        const std::vector<TBinaryRef> binaries = {{reinterpret_cast<const uint8_t*>(content.data()), size}};
        const QString xml = Rewrite("<KeePassFile><Meta/><Root/></KeePassFile>", true, binaries);
        const QString expected =
            QStringLiteral("<KeePassFile><Meta><Binaries><Binary ID=\"0\" Compressed=\"False\">") +
            QString::fromLatin1(QByteArray::fromStdString(content).toBase64()) +
            QStringLiteral("</Binary></Binaries></Meta><Root/></KeePassFile>");
        EXPECT_EQ(xml, expected);
    }
}

TEST(KdbxRewriter, TextIsConvertedToUtf16) {
    // Multi-byte characters on both sides of the eight-byte ASCII steps, then bytes
    // that are no UTF-8 at all.
    const std::string name =
        "abcdefgZ\xC3\xBCrich \xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87 \xE9\x8D\xB5 \xF0\x9F\x94\x91"
        "12345678\xFF\xC3 end";
    const QString expected = QStringLiteral("abcdefgZürich Ключ 鍵 🔑12345678\uFFFD\uFFFD end");
    EXPECT_EQ(Rewrite(Document("<Name>" + name + "</Name>"), false),
              Document(QStringLiteral("<Name>") + expected + QStringLiteral("</Name>")));
}

TEST(KdbxRewriter, BrokenDocumentsFail) {
    for (const std::string xml : {"", "<KeePassFile><Root>", "<KeePassFile></Root>", "<a b='1></a>"}) {
        SCOPED_TRACE(xml);
        EXPECT_THROW(Rewrite(xml, true), TKdbxError);
    }
}

} // namespace
