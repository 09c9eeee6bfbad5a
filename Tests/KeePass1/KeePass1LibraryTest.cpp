// libkeepass1.so loaded by path, as the program loads it: the fixtures of an
// independent writer, key files, and damaged, truncated and hostile files.

#include "KdbBuilder.h"
#include "KeePass1.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <map>

using namespace KdbTest;

namespace {

const std::string Fixtures = KDB_FIXTURE_DIR "/";
const std::string Password = "fixture-P\xC3\xA4ssword";

// The library's functions, resolved by name.
struct TLibrary {
    void* Handle = dlopen(KEEPASS1_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    template <typename F> F Get(const char* name) const { return reinterpret_cast<F>(dlsym(Handle, name)); }
    TKp1InitManager InitManager = Get<TKp1InitManager>("InitManager");
    TKp1DeleteManager DeleteManager = Get<TKp1DeleteManager>("DeleteManager");
    TKp1SetMasterKey SetMasterKey = Get<TKp1SetMasterKey>("SetMasterKey");
    TKp1OpenDatabase OpenDatabase = Get<TKp1OpenDatabase>("OpenDatabase");
    TKp1SaveDatabase SaveDatabase = Get<TKp1SaveDatabase>("SaveDatabase");
    TKp1GetLastErrorMessage LastError = Get<TKp1GetLastErrorMessage>("GetLastErrorMessage");
    TKp1GetCount NumberOfEntries = Get<TKp1GetCount>("GetNumberOfEntries");
    TKp1GetCount NumberOfGroups = Get<TKp1GetCount>("GetNumberOfGroups");
    TKp1GetItemsInGroup ItemsInGroup = Get<TKp1GetItemsInGroup>("GetNumberOfItemsInGroup");
    TKp1GetItemsInGroupN ItemsInGroupN = Get<TKp1GetItemsInGroupN>("GetNumberOfItemsInGroupN");
    TKp1GetEntry GetEntry = Get<TKp1GetEntry>("GetEntry");
    TKp1GetLastEditedEntry LastEdited = Get<TKp1GetLastEditedEntry>("GetLastEditedEntry");
    TKp1EntryLock Unlock = Get<TKp1EntryLock>("UnlockEntryPassword");
    TKp1EntryLock Lock = Get<TKp1EntryLock>("LockEntryPassword");
    TKp1EntryNumber GroupID = Get<TKp1EntryNumber>("PE_GetGroupID");
    TKp1EntryText Title = Get<TKp1EntryText>("PE_GetTitle");
    TKp1EntryText URL = Get<TKp1EntryText>("PE_GetURL");
    TKp1EntryText UserName = Get<TKp1EntryText>("PE_GetUserName");
    TKp1EntryText PasswordPtr = Get<TKp1EntryText>("PE_GetPasswordPtr");
    TKp1EntryText Notes = Get<TKp1EntryText>("PE_GetNotes");
    TKp1EntryText BinaryDesc = Get<TKp1EntryText>("PE_GetBinaryDesc");
    TKp1EntryData BinaryData = Get<TKp1EntryData>("PE_GetBinaryData");
    TKp1EntryNumber BinaryLength = Get<TKp1EntryNumber>("PE_GetBinaryDataLength");
    TKp1GetGroup GetGroup = Get<TKp1GetGroup>("GetGroup");
    TKp1GetGroup GroupById = Get<TKp1GetGroup>("GetGroupById");
    TKp1GroupText GroupName = Get<TKp1GroupText>("PG_GetName");
    TKp1GetGroupIdByIndex GroupIdByIndex = Get<TKp1GetGroupIdByIndex>("GetGroupIdByIndex");
    TKp1GetGroupTree GroupTree = Get<TKp1GetGroupTree>("GetGroupTree");
};

const TLibrary& Lib() {
    static const TLibrary library;
    return library;
}

// One manager; SetMasterKey and OpenDatabase results kept.
struct TOpened {
    KP1_MANAGER M = nullptr;
    int KeyResult = -1;
    int OpenResult = -1;
    TOpened(const std::string& path, const std::string& password, const char* keyFile = nullptr) {
        Lib().InitManager(&M, 0);
        KeyResult = keyFile ? Lib().SetMasterKey(M, keyFile, 1, password.c_str(), nullptr, 0)
                            : Lib().SetMasterKey(M, password.c_str(), 0, nullptr, nullptr, 0);
        if (KeyResult == KP1_SUCCESS)
            OpenResult = Lib().OpenDatabase(M, path.c_str(), nullptr);
    }
    ~TOpened() { Lib().DeleteManager(M); }
    std::string Error() const { return Lib().LastError(M); }
};

// "level name" per group, in file order.
std::vector<std::string> Groups(KP1_MANAGER m) {
    std::vector<std::string> groups;
    for (uint32_t i = 0; i < Lib().NumberOfGroups(m); ++i) {
        const KP1_GROUP* g = Lib().GetGroup(m, i);
        groups.push_back(std::to_string(g->usLevel) + " " + Lib().GroupName(g));
    }
    return groups;
}

// "group id|title|user|password|url|notes|uuid|attachment name:size" per entry.
std::vector<std::string> Entries(KP1_MANAGER m) {
    std::vector<std::string> entries;
    for (uint32_t i = 0; i < Lib().NumberOfEntries(m); ++i) {
        KP1_ENTRY* e = Lib().GetEntry(m, i);
        Lib().Unlock(m, e);
        entries.push_back(std::to_string(Lib().GroupID(e)) + "|" + Lib().Title(e) + "|" + Lib().UserName(e) +
                          "|" + Lib().PasswordPtr(e) + "|" + Lib().URL(e) + "|" + Lib().Notes(e) + "|" +
                          std::string(reinterpret_cast<const char*>(e->uuid), 16) + "|" +
                          Lib().BinaryDesc(e) + ":" + std::to_string(Lib().BinaryLength(e)));
        Lib().Lock(m, e);
    }
    return entries;
}

const std::vector<std::string> FullGroups = {"0 Internet",     "1 Shops", "2 Deep",
                                             "1 Po\xC5\xA1ta", "0 Bank",  "0 Backup"};
const std::vector<std::string> FullEntries = {
    "102|Shop|bob|shop-pw|https://shop.example.com|Line 1\nLine 2 & <tag>|shop-entry-00001|:0",
    "103|Deep entry|deep|deep-pw|||deep-entry-00002|:0",
    "104|\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD "
    "k\xC5\xAF\xC5\x88|k\xC5\xAF\xC5\x88|heslo-\xC4\x9B\xC5\xA1\xC4\x8D\xC5\x99"
    "\xE2\x82\xAC|https://mail.example.cz|\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, "
    "\xD0\xBC\xD0\xB8\xD1\x80|mail-entry-00003|:0",
    "105|Server cert|admin|cert-pw|||cert-entry-00004|server.pem:59",
    "105|Report||report-pw|||file-entry-00005|report.txt:12",
    "105|All bytes|||||bin-entry--00006|bytes.bin:256",
    "106|Old|old|old-pw|||old-entry--00007|:0",
};

std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("kp1-test-" + std::to_string(getpid()) + "-" + name))
        .string();
}

} // namespace

TEST(KeePass1Library, EveryCipherAndRoundCountGivesTheSameDatabase) {
    ASSERT_NE(Lib().Handle, nullptr) << dlerror();
    for (const char* name : {"aes.kdb", "aes-rounds1.kdb", "aes-rounds50000.kdb", "twofish.kdb"}) {
        SCOPED_TRACE(name);
        TOpened db(Fixtures + name, Password);
        ASSERT_EQ(db.OpenResult, KP1_SUCCESS) << db.Error();
        EXPECT_EQ(db.Error(), "");
        EXPECT_EQ(Groups(db.M), FullGroups);
        // Both meta-stream entries (tree state, and the one added by hand) are hidden.
        EXPECT_EQ(Entries(db.M), FullEntries);
        EXPECT_EQ(Lib().ItemsInGroupN(db.M, 105), 3u);
        EXPECT_EQ(Lib().ItemsInGroup(db.M, "Internet"), 0u);
    }
}

TEST(KeePass1Library, AttachmentsAndPathsAndLocking) {
    TOpened db(Fixtures + "aes.kdb", Password);
    ASSERT_EQ(db.OpenResult, KP1_SUCCESS);
    KP1_ENTRY* bytes = Lib().GetEntry(db.M, 5);
    ASSERT_EQ(Lib().BinaryLength(bytes), 256u);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(Lib().BinaryData(bytes)[i], i);
    EXPECT_EQ(Lib().GetEntry(db.M, 7), nullptr);

    // Deep (level 2) lies below Shops below Internet; Pošta below Internet.
    uint32_t path[3] = {99, 99, 99};
    ASSERT_NE(Lib().GroupTree(db.M, 103, path), 0);
    EXPECT_EQ(std::vector<uint32_t>(path, path + 3), (std::vector<uint32_t>{0, 1, 2}));
    uint32_t mail[3] = {99, 99, 99};
    ASSERT_NE(Lib().GroupTree(db.M, 104, mail), 0);
    EXPECT_EQ(std::vector<uint32_t>(mail, mail + 3), (std::vector<uint32_t>{0, 3, 99}));
    EXPECT_EQ(Lib().GroupTree(db.M, 12345, path), 0);
    EXPECT_EQ(Lib().GroupIdByIndex(db.M, 4), 105u);
    EXPECT_EQ(Lib().GroupIdByIndex(db.M, 6), 0xFFFFFFFFu);
    EXPECT_STREQ(Lib().GroupName(Lib().GroupById(db.M, 106)), "Backup");

    // Passwords are readable only while unlocked.
    KP1_ENTRY* shop = Lib().GetEntry(db.M, 0);
    EXPECT_STREQ(Lib().PasswordPtr(shop), "");
    EXPECT_NE(std::string(shop->pszPassword, shop->uPasswordLen), "shop-pw");
    Lib().Unlock(db.M, shop);
    EXPECT_STREQ(Lib().PasswordPtr(shop), "shop-pw");
    Lib().Lock(db.M, shop);
    EXPECT_STREQ(Lib().PasswordPtr(shop), "");
    EXPECT_NE(Lib().LastEdited(db.M), nullptr);
}

TEST(KeePass1Library, KeyFilesAndCodePagePasswords) {
    const struct {
        const char* db;
        std::string password;
        const char* keyFile;
    } cases[] = {
        {"keyfile-hex64-only.kdb", "", "hex64.key"},
        {"keyfile-raw32.kdb", Password, "raw32.key"},
        {"keyfile-hashed.kdb", Password, "any-file.key"},
        {"password-cp1252.kdb", "P\xE4ssw\xF6rd", nullptr},
        {"password-cp1250.kdb", "Heslo-\xEC\x9A\xE8\xF8\x9E", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.db);
        const std::string keyFile = c.keyFile ? Fixtures + c.keyFile : std::string();
        TOpened db(Fixtures + c.db, c.password, c.keyFile ? keyFile.c_str() : nullptr);
        ASSERT_EQ(db.OpenResult, KP1_SUCCESS) << db.Error();
        EXPECT_EQ(Groups(db.M), std::vector<std::string>{"0 General"});
        EXPECT_EQ(Entries(db.M), std::vector<std::string>{"7|Only|me|pw|||only-entry-00001|:0"});
    }
    TOpened empty(Fixtures + "empty.kdb", Password);
    ASSERT_EQ(empty.OpenResult, KP1_SUCCESS);
    EXPECT_EQ(Lib().NumberOfGroups(empty.M), 0u);
    EXPECT_EQ(Lib().NumberOfEntries(empty.M), 0u);
    EXPECT_EQ(Lib().LastEdited(empty.M), nullptr);
}

TEST(KeePass1Library, WrongKeysGiveACodeAndAMessage) {
    const std::string missingKey = Fixtures + "none.key";
    const struct {
        const char* what;
        std::string db, password;
        const char* keyFile;
        int keyResult, openResult;
    } cases[] = {
        {"wrong password", "aes.kdb", "wrong", nullptr, KP1_SUCCESS, KP1_ERROR_INVALID_KEY},
        {"UTF-8 for a cp1252 key", "password-cp1252.kdb", "P\xC3\xA4ssw\xC3\xB6rd", nullptr, KP1_SUCCESS,
         KP1_ERROR_INVALID_KEY},
        {"wrong key file", "keyfile-raw32.kdb", Password, "any-file.key", KP1_SUCCESS, KP1_ERROR_INVALID_KEY},
        {"key file without its password", "keyfile-raw32.kdb", "", "raw32.key", KP1_SUCCESS,
         KP1_ERROR_INVALID_KEY},
        {"missing key file", "keyfile-raw32.kdb", Password, "none.key", KP1_ERROR_INVALID_KEYFILE, -1},
        {"no password at all", "aes.kdb", "", nullptr, KP1_ERROR_INVALID_PARAM, -1},
        {"missing database", "none.kdb", Password, nullptr, KP1_SUCCESS, KP1_ERROR_NO_FILE_ACCESS_READ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string keyFile = c.keyFile ? Fixtures + c.keyFile : std::string();
        TOpened db(Fixtures + c.db, c.password, c.keyFile ? keyFile.c_str() : nullptr);
        EXPECT_EQ(db.KeyResult, c.keyResult);
        EXPECT_EQ(db.OpenResult, c.openResult);
        EXPECT_FALSE(db.Error().empty());
        EXPECT_EQ(Lib().NumberOfEntries(db.M), 0u);
    }
    // The same manager opens the file once the right password is set.
    TOpened db(Fixtures + "aes.kdb", "wrong");
    ASSERT_EQ(Lib().SetMasterKey(db.M, Password.c_str(), 0, nullptr, nullptr, 0), KP1_SUCCESS);
    EXPECT_EQ(Lib().OpenDatabase(db.M, (Fixtures + "aes.kdb").c_str(), nullptr), KP1_SUCCESS);
    EXPECT_EQ(db.Error(), "");
    EXPECT_EQ(Lib().NumberOfEntries(db.M), 7u);
    EXPECT_EQ(Lib().SaveDatabase(db.M, "x.kdb"), KP1_ERROR_UNSUPPORTED);
    KP1_MANAGER none = nullptr;
    EXPECT_EQ(Lib().OpenDatabase(none, "x", nullptr), KP1_ERROR_INVALID_PARAM);
    EXPECT_EQ(Lib().GetEntry(none, 0), nullptr);
}

TEST(KeePass1Library, TruncatedAndDamagedFilesAreRefused) {
    const TBytes good = ReadFile(Fixtures + "aes.kdb");
    ASSERT_EQ(good.size(), 2636u);
    struct TCase {
        std::string what;
        TBytes bytes;
        int result;
    };
    std::vector<TCase> cases;
    for (size_t length : {size_t(0), size_t(60), size_t(123), size_t(124), size_t(124 + 15), good.size() - 1})
        cases.push_back({"truncated to " + std::to_string(length),
                         TBytes(good.begin(), good.begin() + length), KP1_ERROR_INVALID_FILESIZE});
    // Cut at a block boundary, the padding or the hash no longer fits.
    cases.push_back({"a block short", TBytes(good.begin(), good.end() - 16), KP1_ERROR_INVALID_KEY});
    const auto damaged = [&](const std::string& what, size_t offset, uint8_t value, int result) {
        TBytes bytes = good;
        bytes[offset] = value;
        cases.push_back({what, bytes, result});
    };
    damaged("signature", 0, 0x00, KP1_ERROR_INVALID_FILESIGNATURE);
    damaged("flags: ArcFour", 8, 4, KP1_ERROR_UNSUPPORTED);
    damaged("flags: no cipher", 8, 0, KP1_ERROR_INVALID_FILEHEADER);
    damaged("version 2", 14, 2, KP1_ERROR_UNSUPPORTED);
    damaged("master seed", 20, good[20] ^ 1, KP1_ERROR_INVALID_KEY);
    damaged("content hash", 60, good[60] ^ 1, KP1_ERROR_INVALID_KEY);
    damaged("first block", 130, good[130] ^ 1, KP1_ERROR_INVALID_KEY);
    damaged("last block", good.size() - 3, good[good.size() - 3] ^ 1, KP1_ERROR_INVALID_KEY);
    damaged("entry count", 55, 0xFF, KP1_ERROR_INVALID_FILEHEADER);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = TempPath("damaged.kdb");
        WriteFile(path, c.bytes);
        TOpened db(path, Password);
        EXPECT_EQ(db.OpenResult, c.result);
        EXPECT_FALSE(db.Error().empty());
        EXPECT_EQ(Lib().NumberOfGroups(db.M), 0u);
        std::filesystem::remove(path);
    }
}

TEST(KeePass1Library, HostileRoundsAreRefusedBeforeAnyWork) {
    TBytes bytes = ReadFile(Fixtures + "aes.kdb");
    for (int i = 0; i < 4; ++i)
        bytes[120 + i] = 0xFF;
    const std::string path = TempPath("rounds.kdb");
    WriteFile(path, bytes);
    const auto start = std::chrono::steady_clock::now();
    TOpened db(path, Password);
    EXPECT_EQ(db.OpenResult, KP1_ERROR_RESOURCE_LIMIT);
    EXPECT_NE(db.Error().find("4294967295"), std::string::npos) << db.Error();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    std::filesystem::remove(path);
}

TEST(KeePass1Library, HostileContentsGiveAnErrorNotACrash) {
    const auto open = [](const TKdbContents& contents, uint32_t groups, uint32_t entries,
                         std::string* error = nullptr) {
        TKdbHeader header;
        header.Groups = groups;
        header.Entries = entries;
        const std::string path = TempPath("hostile.kdb");
        WriteFile(path, MakeKdb(contents.Bytes(), header, "pw"));
        TOpened db(path, "pw");
        std::filesystem::remove(path);
        if (error)
            *error = db.Error();
        return db.OpenResult;
    };
    std::string error;
    EXPECT_EQ(open(TKdbContents().Group(1, "A", 0), 2, 0, &error), KP1_ERROR_INVALID_FILESTRUCTURE);
    EXPECT_EQ(error, "The database contents are damaged: the groups and entries cannot be read.");
    EXPECT_EQ(open(TKdbContents().Group(1, "A", 0).Oversized(4, 0xFFFFFFF0), 1, 1),
              KP1_ERROR_INVALID_FILESTRUCTURE);
    EXPECT_EQ(open(TKdbContents().U32(1, 1).Field(3, {1, 2}).End(), 1, 0), KP1_ERROR_INVALID_FILESTRUCTURE);
    EXPECT_EQ(open(TKdbContents().Field(1, {1, 2, 3}).End(), 0, 1), KP1_ERROR_INVALID_FILESTRUCTURE);
    // An entry whose end marker never comes.
    EXPECT_EQ(open(TKdbContents().Text(4, "title"), 0, 1), KP1_ERROR_INVALID_FILESTRUCTURE);
    // Counts the file cannot hold are refused before anything is reserved.
    EXPECT_EQ(open(TKdbContents().Group(1, "A", 0), 0x7FFFFFFF, 0), KP1_ERROR_INVALID_FILEHEADER);
}

TEST(KeePass1Library, OddTreesAndTextsStayReadable) {
    TKdbContents contents;
    contents.Group(1, "Top", 0)
        .Group(2, "Jump", 2) // no level-1 group above it
        .Group(3, "Below jump", 3)
        .Group(4, "Child", 1)  // below Top again
        .Group(5, "Deep", 300) // deeper than any path is kept
        .Group(6, "Second", 0);
    contents.Field(1, TBytes(16, 'u'))
        .U32(2, 4)
        .Text(4, "no terminator", false)
        .Text(7, "pw", false)
        .Field(0x0042, {9, 9})
        .End();
    contents.Entry("meta-info-entry!", 1, "Meta-Info");
    TKdbHeader header;
    header.Groups = 6;
    header.Entries = 2;
    const std::string path = TempPath("odd.kdb");
    WriteFile(path, MakeKdb(contents.Bytes(), header, "pw"));
    TOpened db(path, "pw");
    std::filesystem::remove(path);
    ASSERT_EQ(db.OpenResult, KP1_SUCCESS) << db.Error();

    std::map<uint32_t, std::vector<uint32_t>> paths;
    for (uint32_t id = 1; id <= 6; ++id) {
        std::vector<uint32_t> indexes(301, 99);
        if (Lib().GroupTree(db.M, id, indexes.data())) {
            indexes.resize(Lib().GroupById(db.M, id)->usLevel + 1u);
            paths[id] = indexes;
        }
    }
    const std::map<uint32_t, std::vector<uint32_t>> expected = {{1, {0}}, {4, {0, 3}}, {6, {5}}};
    EXPECT_EQ(paths, expected);
    // An entry titled Meta-Info without the rest of a meta stream stays visible.
    ASSERT_EQ(Lib().NumberOfEntries(db.M), 2u);
    KP1_ENTRY* entry = Lib().GetEntry(db.M, 0);
    EXPECT_STREQ(Lib().Title(entry), "no terminator");
    Lib().Unlock(db.M, entry);
    EXPECT_STREQ(Lib().PasswordPtr(entry), "pw");
    EXPECT_STREQ(Lib().Title(Lib().GetEntry(db.M, 1)), "Meta-Info");
}
