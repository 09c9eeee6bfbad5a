#pragma once
// What the server holds: users (from the configuration only), Safe Boxes and
// Safe Box Groups, the tag repository and the records. Boxes and records draw
// their ids from one sequence, because the recycle bin takes both in one list.
// Not thread-safe: the server guards it with one mutex.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vsim {

struct User {
    int Id = 0;
    std::string Domain = "SYSTEM";
    std::string Name;
    std::string Password;
    std::string Uid;
    std::string Locale = "en";
    std::string TotpSecret;
    std::string AccessCode;
    std::string CertificateSubject;
    std::set<std::string> Roles;
    int AccessCodeFailures = 0;
    bool AccessCodeBanned = false;

    bool HasRole(const std::string& role) const { return Roles.count(role) > 0; }
};

struct Box {
    int Id = 0;
    int ParentId = 0;
    bool Group = false;
    std::string Name;
    std::string Description;
    std::string PasswordPattern;
    std::string OwnerName;
    std::string Domain = "SYSTEM";
    std::string ExternalFilesPath;
    bool PrivateBox = false;
    bool CanCreateRecordTags = false;
    // User name, or "*" for everybody, to the rights letters (C create,
    // D delete, M modify).
    std::map<std::string, std::string> Acl{{"*", "CDM"}};
    std::int64_t Modified = 0;
    bool Deleted = false;
    std::int64_t DeletedAt = 0;
    std::string DeletedBy;
};

struct Tag {
    int Id = 0;
    std::string Domain = "SYSTEM";
    std::string Name;
    std::string Description;
};

struct Record {
    int Id = 0;
    int BoxId = 0;
    std::string Template;
    // Plain values as they arrived: name, description, note, site, launcher,
    // loginName, serverAddress, password, passwordRe, tags (array) and
    // attributes (object of texts).
    nlohmann::json Fields = nlohmann::json::object();
    std::string Content; // file bytes
    std::string Owner;
    std::int64_t Modified = 0;
    bool Deleted = false;
    std::int64_t DeletedAt = 0;
    std::string DeletedBy;

    std::string Text(const char* key) const;
    std::string Attribute(const char* key) const;
    std::string Name() const { return Text("name"); }
    // Compares without copying, for scans over every record of a box.
    bool HasName(const std::string& name) const;
    bool IsFileKind() const { return Template == "file" || Template == "cert"; }
    bool IsAccountKind() const { return Template == "account" || Template == "account-sec"; }
    // The file name: attributes.file, or the top-level fileName.
    std::string FileName() const;
};

class Store {
public:
    std::vector<User> Users;
    std::map<int, Box> Boxes;
    std::map<int, Record> Records;
    std::vector<Tag> Tags;

    int NewId() { return FNextId++; }

    User* FindUser(const std::string& domain, const std::string& name);
    Box* LiveBox(int id);
    Record* LiveRecord(int id);

    std::string RightsOf(const Box& box, const User& user) const;
    // Same domain, not deleted, and a private box only for its owner.
    bool Visible(const Box& box, const User& user) const;

    const Tag* FindTag(const std::string& domain, const std::string& name) const;
    void AddTag(const std::string& domain, const std::string& name, const std::string& description = {});
    int DomainId(const std::string& domain) const;

    // The stored data (boxes, tags, records) as JSON, for the inspection
    // endpoint and the store file; users appear without secrets.
    nlohmann::json Dump() const;
    // Replaces boxes, tags and records with those of a Dump.
    bool LoadData(const nlohmann::json& data, std::string& error);

private:
    int FNextId = 1;
};

nlohmann::json BoxToStoreJson(const Box& box);
nlohmann::json RecordToStoreJson(const Record& record);

} // namespace vsim
