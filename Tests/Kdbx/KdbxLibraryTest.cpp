// libkdbx.so loaded by path: every fixture variant against the reference export of the
// tool that made it, and every kind of bad input against its error text.

#include "KdbxLibrary.h"
#include "KeePassXmlModel.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace {

const std::string Password = "fixture-Pässword";

std::string Fixture(const std::string& name) {
    return std::string(KDBX_FIXTURE_DIR) + "/" + name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

class KdbxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FLibrary.Loaded()) << KDBX_LIBRARY_PATH;
        FTemp = fs::temp_directory_path() / ("kdbx-test-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(FTemp);
    }
    void TearDown() override { fs::remove_all(FTemp); }

    std::string TempFile(const std::string& name, const std::string& content) {
        const std::string path = (FTemp / name).string();
        WriteFile(path, content);
        return path;
    }

    static void ExpectSuccess(const TKdbxResult& r) {
        EXPECT_FALSE(r.FStaleKept);
        EXPECT_EQ(r.FResult, 1) << r.FError;
        EXPECT_TRUE(r.FXmlSet);
        EXPECT_FALSE(r.FErrorSet);
    }

    static void ExpectFailure(const TKdbxResult& r, const std::string& kind, const std::string& text) {
        EXPECT_FALSE(r.FStaleKept);
        EXPECT_EQ(r.FResult, 0);
        EXPECT_FALSE(r.FXmlSet);
        ASSERT_TRUE(r.FErrorSet);
        EXPECT_EQ(r.FError.rfind(kind + ": ", 0), 0u) << r.FError;
        EXPECT_NE(r.FError.find(text), std::string::npos) << r.FError;
        EXPECT_TRUE(r.FError.ends_with("\r\n")) << r.FError;
    }

    TKdbxLibrary FLibrary;
    fs::path FTemp;
};

struct TVariant {
    const char* FName;
    const char* FPassword;
    const char* FKeyFile; // "" for none
};

// Made by make-fixtures.sh: kdbxweb (kdbx3x/kdbx4x), pykeepass (twofish), keepassxc-cli (kxc-*).
const TVariant Variants[] = {
    {"kdbx31-aes-aeskdf-salsa20-gzip", "fixture-Pässword", ""},
    {"kdbx31-aes-aeskdf-salsa20-none", "fixture-Pässword", ""},
    {"kdbx31-twofish-aeskdf-salsa20-gzip", "fixture-Pässword", ""},
    {"kdbx40-aes-aeskdf-none", "fixture-Pässword", ""},
    {"kdbx40-chacha20-argon2id-gzip", "fixture-Pässword", ""},
    {"kdbx40-twofish-argon2d-salsa20-gzip", "fixture-Pässword", ""},
    {"kdbx41-aes-argon2d-gzip", "fixture-Pässword", ""},
    {"kdbx40-empty-password", "", ""},
    {"kxc-kdbx31-default", "fixture-Pässword", ""},
    {"kxc-keyfile-xml2", "fixture-Pässword", "xml-v2.keyx"},
    {"kxc-keyfile-xml1-only", "", "xml-v1.key"},
    {"kxc-keyfile-raw32", "fixture-Pässword", "raw32.key"},
    {"kxc-keyfile-hex64-only", "", "hex64.key"},
    {"kxc-keyfile-hashed", "fixture-Pässword", "any-file.key"},
};

TEST_F(KdbxTest, EveryVariantMatchesTheToolsExport) {
    const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
    for (const TVariant& v : Variants) {
        SCOPED_TRACE(v.FName);
        const std::string key = *v.FKeyFile ? Fixture(v.FKeyFile) : "";
        const TKdbxResult r = FLibrary.ToXmlEx(Fixture(std::string(v.FName) + ".kdbx"), v.FPassword, key);
        ExpectSuccess(r);

        const std::string attachmentDir = Fixture(std::string(v.FName) + ".attachments");
        const TDatabaseModel expected =
            ReadKeePassXml(ReadFile(Fixture(std::string(v.FName) + ".xml")),
                           [&](const std::string& title, const std::string& name) {
                               const std::string path = attachmentDir + "/" + title + "/" + name;
                               return fs::exists(path) ? ReadFile(path) : std::string("<missing>");
                           });
        const TDatabaseModel actual = ReadKeePassXml(r.FXml);
        ASSERT_EQ(expected.FError, "");
        ASSERT_EQ(actual.FError, "");
        ASSERT_FALSE(expected.FEntries.empty());
        EXPECT_EQ(actual.FGroups, expected.FGroups);
        EXPECT_EQ(actual.FEntries.size(), expected.FEntries.size());
        for (const auto& [uuid, entry] : expected.FEntries) {
            SCOPED_TRACE(entry.FStrings.count("Title") ? entry.FStrings.at("Title") : uuid);
            ASSERT_TRUE(actual.FEntries.count(uuid));
            EXPECT_EQ(actual.FEntries.at(uuid), entry);
        }

        // Times come out as ISO 8601 text, also where KDBX 4 stores them as Base64.
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(r.FXml.c_str()));
        for (const char* time : {"//Entry/Times/CreationTime", "//Group/Times/LastModificationTime"})
            for (const pugi::xpath_node& node : doc.select_nodes(time))
                EXPECT_TRUE(std::regex_match(node.node().child_value(), iso)) << node.node().child_value();
    }
}

TEST_F(KdbxTest, ProtectedValuesArePlainTextMarkedProtectInMemory) {
    const TKdbxResult r = FLibrary.ToXmlEx(Fixture("kdbx41-aes-argon2d-gzip.kdbx"), Password, std::nullopt);
    ExpectSuccess(r);
    EXPECT_EQ(r.FXml.find("Protected=\"True\""), std::string::npos);
    EXPECT_NE(r.FXml.find("<Value ProtectInMemory=\"True\">1234</Value>"), std::string::npos);
    EXPECT_NE(r.FXml.find("<Value ProtectInMemory=\"True\">p&amp;ss&lt;w&gt;rd \"quoted\" 'single'</Value>"),
              std::string::npos);
    // KDBX 4 attachments come out in Meta, whole, in the form KeePass 2 XML uses.
    EXPECT_NE(r.FXml.find("<Binary ID=\"0\" Compressed=\"False\">aGVsbG8gYXR0YWNobWVudAo=</Binary>"),
              std::string::npos);
}

TEST_F(KdbxTest, EmptyDatabaseGivesAWholeDocument) {
    const TKdbxResult r = FLibrary.ToXmlEx(Fixture("kdbx40-empty-database.kdbx"), Password, std::nullopt);
    ExpectSuccess(r);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(r.FXml.c_str()));
    EXPECT_TRUE(doc.select_node("/KeePassFile/Meta"));
    EXPECT_TRUE(doc.select_node("/KeePassFile/Root/Group/Name"));
    EXPECT_TRUE(doc.select_nodes("//Entry").empty());
}

TEST_F(KdbxTest, FiveArgumentCallOpensAPasswordDatabase) {
    const TKdbxResult r = FLibrary.ToXml(Fixture("kdbx40-chacha20-argon2id-gzip.kdbx"), Password);
    ExpectSuccess(r);
    EXPECT_NE(r.FXml.find("<KeePassFile>"), std::string::npos);
}

TEST_F(KdbxTest, EmptyPasswordRules) {
    // Without a key file an empty (or absent) password is the empty password.
    ExpectSuccess(FLibrary.ToXmlEx(Fixture("kdbx40-empty-password.kdbx"), std::nullopt, std::nullopt));
    ExpectSuccess(FLibrary.ToXmlEx(Fixture("kdbx40-empty-password.kdbx"), "", ""));
    // With a key file it means no password part; any other password is a wrong key.
    ExpectSuccess(FLibrary.ToXmlEx(Fixture("kxc-keyfile-hex64-only.kdbx"), "", Fixture("hex64.key")));
    ExpectFailure(FLibrary.ToXmlEx(Fixture("kxc-keyfile-hex64-only.kdbx"), "x", Fixture("hex64.key")),
                  "InvalidCompositeKey", "composite key");
}

TEST_F(KdbxTest, WrongKeysSayCompositeKey) {
    struct TCase {
        const char* FDb;
        const char* FPassword;
        const char* FKeyFile;
    } cases[] = {
        {"kdbx31-aes-aeskdf-salsa20-gzip", "wrong", ""},
        {"kdbx31-twofish-aeskdf-salsa20-gzip", "wrong", ""},
        {"kdbx40-chacha20-argon2id-gzip", "wrong", ""},
        {"kdbx41-aes-argon2d-gzip", "", ""},
        {"kdbx40-empty-password", "x", ""},
        {"kxc-keyfile-raw32", "fixture-Pässword", "hex64.key"}, // wrong key file
        {"kxc-keyfile-raw32", "fixture-Pässword", ""},          // key file missing from the key
        {"kxc-keyfile-xml2", "wrong", "xml-v2.keyx"},           // right key file, wrong password
        {"kxc-keyfile-xml1-only", "", "xml-v2.keyx"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.FDb) + " / " + c.FKeyFile);
        ExpectFailure(FLibrary.ToXmlEx(Fixture(std::string(c.FDb) + ".kdbx"), c.FPassword,
                                       *c.FKeyFile ? Fixture(c.FKeyFile) : ""),
                      "InvalidCompositeKey", "composite key");
    }
}

TEST_F(KdbxTest, BadKeyFilesAreReported) {
    std::string damaged = ReadFile(Fixture("xml-v2.keyx"));
    const size_t digit = damaged.find("<Data") + damaged.substr(damaged.find("<Data")).find('>') + 20;
    damaged[digit] = damaged[digit] == '0' ? '1' : '0';
    const std::string damagedPath = TempFile("damaged.keyx", damaged);
    const std::string unknownVersion = TempFile(
        "v3.keyx", "<KeyFile><Meta><Version>3.0</Version></Meta><Key><Data>AA</Data></Key></KeyFile>");

    ExpectFailure(FLibrary.ToXmlEx(Fixture("kxc-keyfile-xml2.kdbx"), Password, damagedPath), "KeyFileError",
                  "hash");
    // Found by fuzzing: a hash that is no hex text was a crypto library failure.
    std::string badHash = ReadFile(Fixture("xml-v2.keyx"));
    badHash.replace(badHash.find("Hash=\"") + 8, 1, "\xff");
    ExpectFailure(FLibrary.ToXmlEx(Fixture("kxc-keyfile-xml2.kdbx"), Password, TempFile("bad-hash.keyx", badHash)),
                  "KeyFileError", "the key hash is not hexadecimal");
    ExpectFailure(FLibrary.ToXmlEx(Fixture("kxc-keyfile-xml2.kdbx"), Password, unknownVersion),
                  "KeyFileError", "version");
    ExpectFailure(FLibrary.ToXmlEx(Fixture("kxc-keyfile-xml2.kdbx"), Password, (FTemp / "none.key").string()),
                  "KeyFileError", "none.key");
}

TEST_F(KdbxTest, NonKdbxFilesAreRefused) {
    const std::string kdb = std::string("\x03\xd9\xa2\x9a\x65\xfb\x4b\xb5", 8) + std::string(200, '\0');
    std::string version5 = ReadFile(Fixture("kdbx41-aes-argon2d-gzip.kdbx"));
    version5[10] = 5;
    struct TCase {
        std::string FPath;
        const char* FKind;
        const char* FText;
    } cases[] = {
        {(FTemp / "missing.kdbx").string(), "FileError", "missing.kdbx"},
        {FTemp.string(), "FileError", "Cannot read"},
        {TempFile("empty.kdbx", ""), "FormatError", "not a KeePass 2 database"},
        {TempFile("text.kdbx", "<KeePassFile>not encrypted</KeePassFile>\n"), "FormatError",
         "not a KeePass 2 database"},
        {Fixture("kdbx41-aes-argon2d-gzip.xml"), "FormatError", "not a KeePass 2 database"},
        {TempFile("old.kdb", kdb), "UnsupportedFormat", "KeePass 1"},
        {TempFile("v5.kdbx", version5), "UnsupportedFormat", "version 5.1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.FPath);
        ExpectFailure(FLibrary.ToXmlEx(c.FPath, Password, std::nullopt), c.FKind, c.FText);
    }
}

TEST_F(KdbxTest, TruncatedFilesAreRefused) {
    for (const char* name : {"kdbx31-aes-aeskdf-salsa20-gzip", "kdbx40-chacha20-argon2id-gzip",
                             "kdbx41-aes-argon2d-gzip", "kxc-kdbx31-default"}) {
        const std::string whole = ReadFile(Fixture(std::string(name) + ".kdbx"));
        for (size_t size : {size_t(12), size_t(100), whole.size() / 2, whole.size() - 16, whole.size() - 1}) {
            SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(size));
            const std::string path = TempFile("cut.kdbx", whole.substr(0, size));
            const TKdbxResult r = FLibrary.ToXmlEx(path, Password, std::nullopt);
            ExpectFailure(r, "FormatError", "");
            EXPECT_TRUE(r.FError.find("truncated") != std::string::npos ||
                        r.FError.find("damaged") != std::string::npos)
                << r.FError;
        }
    }
}

// Offset of a header field's data (KDBX 3: 16-bit sizes, KDBX 4: 32-bit sizes).
size_t HeaderFieldOffset(const std::string& file, uint8_t wanted) {
    const bool v4 = file[10] == 4;
    size_t at = 12;
    while (at < file.size()) {
        const uint8_t id = uint8_t(file[at]);
        size_t size = uint8_t(file[at + 1]) | uint8_t(file[at + 2]) << 8;
        if (v4)
            size |= size_t(uint8_t(file[at + 3])) << 16 | size_t(uint8_t(file[at + 4])) << 24;
        at += v4 ? 5 : 3;
        if (id == wanted)
            return at;
        at += size;
    }
    return std::string::npos;
}

TEST_F(KdbxTest, TamperedFilesAreRefused) {
    const std::string v3 = ReadFile(Fixture("kdbx31-aes-aeskdf-salsa20-gzip.kdbx"));
    const std::string v4 = ReadFile(Fixture("kdbx41-aes-argon2d-gzip.kdbx"));
    struct TCase {
        const char* FWhat;
        const std::string& FFile;
        size_t FOffset;
        const char* FText;
    } cases[] = {
        {"v4 master seed", v4, HeaderFieldOffset(v4, 4), "header is damaged"},
        {"v4 encryption IV", v4, HeaderFieldOffset(v4, 7) + 3, "header is damaged"},
        {"v4 payload", v4, v4.size() - 40, "HMAC"},
        {"v4 block size", v4, v4.size() - 4, "damaged"},
        {"v3 protected stream key", v3, HeaderFieldOffset(v3, 8), "header is damaged"},
        {"v3 compression flags", v3, HeaderFieldOffset(v3, 3), "unknown compression"},
        {"v3 payload", v3, v3.size() - (v3.size() - HeaderFieldOffset(v3, 0)) / 2, "damaged"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.FWhat);
        ASSERT_LT(c.FOffset, c.FFile.size());
        std::string tampered = c.FFile;
        tampered[c.FOffset] = char(tampered[c.FOffset] ^ 0x5A);
        const TKdbxResult r = FLibrary.ToXmlEx(TempFile("tampered.kdbx", tampered), Password, std::nullopt);
        EXPECT_EQ(r.FResult, 0);
        EXPECT_FALSE(r.FXmlSet);
        EXPECT_NE(r.FError.find(c.FText), std::string::npos) << r.FError;
    }
}

// Replaces the value of a KDF parameter in the header of a KDBX 4 file.
std::string WithKdfParameter(std::string file, const std::string& name, uint64_t value, size_t size) {
    const std::string item = std::string(1, char(name.size())) + std::string(3, '\0') + name +
                             std::string(1, char(size)) + std::string(3, '\0');
    const size_t at = file.find(item, HeaderFieldOffset(file, 11));
    for (size_t i = 0; i < size; ++i)
        file[at + item.size() + i] = char(value >> (8 * i));
    return file;
}

TEST_F(KdbxTest, HostileKdfParametersAreRefusedBeforeAnyWork) {
    const std::string argon = ReadFile(Fixture("kdbx41-aes-argon2d-gzip.kdbx"));
    const std::string aesKdf = ReadFile(Fixture("kdbx40-aes-aeskdf-none.kdbx"));
    struct TCase {
        const char* FWhat;
        std::string FFile;
        const char* FKind;
        const char* FText;
    } cases[] = {
        {"1 TiB of memory", WithKdfParameter(argon, "M", 1ull << 40, 8), "ResourceLimit",
         "MiB of Argon2 memory"},
        {"2^40 iterations", WithKdfParameter(argon, "I", 1ull << 40, 8), "ResourceLimit", "too long"},
        {"no lanes", WithKdfParameter(argon, "P", 0, 4), "FormatError", "Argon2 parameters"},
        {"Argon2 1.0", WithKdfParameter(argon, "V", 0x10, 4), "UnsupportedFormat", "Argon2 version"},
        {"2^40 AES rounds", WithKdfParameter(aesKdf, "R", 1ull << 40, 8), "ResourceLimit", "AES-KDF rounds"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.FWhat);
        ExpectFailure(FLibrary.ToXmlEx(TempFile("kdf.kdbx", c.FFile), Password, std::nullopt), c.FKind,
                      c.FText);
    }
}

TEST_F(KdbxTest, ArgumentsAreChecked) {
    char16_t* xml = nullptr;
    EXPECT_EQ(FLibrary.FToXmlEx(nullptr, u"/x.kdbx", u"", nullptr, &xml, nullptr), 0);
    EXPECT_EQ(xml, nullptr);
    char16_t* error = nullptr;
    EXPECT_EQ(FLibrary.FToXmlEx(nullptr, u"/x.kdbx", u"", nullptr, nullptr, &error), 0);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(FLibrary.FToXmlEx(nullptr, nullptr, u"", nullptr, &xml, &error), 0);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(xml, nullptr);
    FLibrary.FFree(error);
    FLibrary.FFree(nullptr);
}

} // namespace
