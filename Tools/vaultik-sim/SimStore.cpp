/*
 * Looks up users, boxes, records and tags in the in-memory store, decides rights and visibility,
 * and converts the store to and from JSON. Deleted boxes and records stay in their maps with
 * Deleted set, so the Live lookups and Visible skip them while Dump still writes them. LoadData
 * reads what Dump writes: a record keeps its unknown keys in Fields, and RecordToStoreJson lays
 * the typed members back over a copy of Fields. Domains are compared without ASCII case
 * throughout, while user, tag and owner names must match exactly.
 */
#include "SimStore.h"

#include "SimText.h"

#include <algorithm>

namespace vsim {

using nlohmann::json;

namespace {

// A missing key and a non-string value both give an empty text, so callers cannot tell them apart
// from an empty string.
std::string TextOf(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

std::string Record::Text(const char* key) const {
    return TextOf(Fields, key);
}

bool Record::HasName(const std::string& name) const {
    const auto it = Fields.find("name");
    return it != Fields.end() && it->is_string() && it->get_ref<const std::string&>() == name;
}

std::string Record::Attribute(const char* key) const {
    const auto it = Fields.find("attributes");
    return it != Fields.end() && it->is_object() ? TextOf(*it, key) : std::string();
}

// An empty or non-string attributes.file also falls back to fileName, not only a missing one.
std::string Record::FileName() const {
    const std::string name = Attribute("file");
    return name.empty() ? Text("fileName") : name;
}

// The domain is matched without ASCII case but the name exactly, so "corp"/"bob" finds a user
// "CORP"/"bob" but not "corp"/"Bob".
User* Store::FindUser(const std::string& domain, const std::string& name) {
    for (User& user : Users)
        if (AsciiLower(user.Domain) == AsciiLower(domain) && user.Name == name)
            return &user;
    return nullptr;
}

// Deleted boxes stay in Boxes for the recycle bin; returning null for them keeps them out of
// normal lookups.
Box* Store::LiveBox(int id) {
    const auto it = Boxes.find(id);
    return it != Boxes.end() && !it->second.Deleted ? &it->second : nullptr;
}

Record* Store::LiveRecord(int id) {
    const auto it = Records.find(id);
    return it != Records.end() && !it->second.Deleted ? &it->second : nullptr;
}

// An entry for the user's own name wins over "*". For example, with Acl {"*": "CDM", "bob": "M"},
// bob gets "M" and everyone else "CDM". An empty result means no rights.
std::string Store::RightsOf(const Box& box, const User& user) const {
    auto it = box.Acl.find(user.Name);
    if (it == box.Acl.end())
        it = box.Acl.find("*");
    return it == box.Acl.end() ? std::string() : it->second;
}

bool Store::Visible(const Box& box, const User& user) const {
    return !box.Deleted && AsciiLower(box.Domain) == AsciiLower(user.Domain) &&
           (!box.PrivateBox || box.OwnerName == user.Name);
}

const Tag* Store::FindTag(const std::string& domain, const std::string& name) const {
    for (const Tag& tag : Tags)
        if (AsciiLower(tag.Domain) == AsciiLower(domain) && tag.Name == name)
            return &tag;
    return nullptr;
}

void Store::AddTag(const std::string& domain, const std::string& name, const std::string& description) {
    // A duplicate domain and name is ignored. A new tag takes its id from the same sequence as
    // boxes and records.
    if (!FindTag(domain, name))
        Tags.push_back(Tag{NewId(), domain, name, description});
}

// Numbers the distinct user domains, lower-cased and sorted, from 1. For example, users in
// "SYSTEM" and "corp" give ["corp", "system"], so "System" is 2. A domain no user has gives 0.
int Store::DomainId(const std::string& domain) const {
    std::vector<std::string> domains;
    for (const User& user : Users)
        domains.push_back(AsciiLower(user.Domain));
    std::sort(domains.begin(), domains.end());
    domains.erase(std::unique(domains.begin(), domains.end()), domains.end());
    const auto it = std::find(domains.begin(), domains.end(), AsciiLower(domain));
    return it == domains.end() ? 0 : static_cast<int>(it - domains.begin()) + 1;
}

json BoxToStoreJson(const Box& box) {
    return {{"id", box.Id},
            {"parentId", box.ParentId},
            {"type", box.Group ? "SAFEBOX_GROUP" : "SAFEBOX"},
            {"name", box.Name},
            {"description", box.Description},
            {"passwordPattern", box.PasswordPattern},
            {"ownerName", box.OwnerName},
            {"domain", box.Domain},
            {"externalFilesPath", box.ExternalFilesPath},
            {"privateBox", box.PrivateBox},
            {"canCreateRecordTags", box.CanCreateRecordTags},
            {"acl", box.Acl},
            {"modified", box.Modified},
            {"deleted", box.Deleted},
            {"deletedAt", box.DeletedAt},
            {"deletedBy", box.DeletedBy}};
}

// Copying Fields first and then writing the typed members means a stale "id" or "content" left in
// Fields can never override them.
json RecordToStoreJson(const Record& record) {
    json out = record.Fields;
    out["id"] = record.Id;
    out["boxId"] = record.BoxId;
    out["template"] = record.Template;
    out["content"] = ToBase64(record.Content);
    out["owner"] = record.Owner;
    out["modified"] = record.Modified;
    out["deleted"] = record.Deleted;
    out["deletedAt"] = record.DeletedAt;
    out["deletedBy"] = record.DeletedBy;
    return out;
}

// Users leave out passwords, secrets and roles. LoadData never reads them back, because users come
// only from the configuration.
json Store::Dump() const {
    json users = json::array();
    for (const User& user : Users)
        users.push_back({{"domain", user.Domain},
                         {"name", user.Name},
                         {"accessCodeFailures", user.AccessCodeFailures},
                         {"accessCodeBanned", user.AccessCodeBanned}});
    json boxes = json::array();
    for (const auto& [id, box] : Boxes)
        boxes.push_back(BoxToStoreJson(box));
    json tags = json::array();
    for (const Tag& tag : Tags)
        tags.push_back(
            {{"id", tag.Id}, {"domain", tag.Domain}, {"name", tag.Name}, {"description", tag.Description}});
    json records = json::array();
    for (const auto& [id, record] : Records)
        records.push_back(RecordToStoreJson(record));
    return {{"nextId", FNextId}, {"users", users}, {"boxes", boxes}, {"tags", tags}, {"records", records}};
}

bool Store::LoadData(const json& data, std::string& error) {
    if (!data.is_object()) {
        error = "the store file holds no JSON object";
        return false;
    }
    // Users are kept. Only boxes, records and tags are replaced.
    Boxes.clear();
    Records.clear();
    Tags.clear();
    int highest = 0;
    for (const json& item : data.value("boxes", json::array())) {
        Box box;
        box.Id = item.value("id", 0);
        box.ParentId = item.value("parentId", 0);
        box.Group = item.value("type", "") == "SAFEBOX_GROUP";
        box.Name = item.value("name", "");
        box.Description = item.value("description", "");
        box.PasswordPattern = item.value("passwordPattern", "");
        box.OwnerName = item.value("ownerName", "");
        box.Domain = item.value("domain", "SYSTEM");
        box.ExternalFilesPath = item.value("externalFilesPath", "");
        box.PrivateBox = item.value("privateBox", false);
        box.CanCreateRecordTags = item.value("canCreateRecordTags", false);
        // A box without an acl key gives everyone create, delete and modify rights.
        box.Acl = item.value("acl", std::map<std::string, std::string>{{"*", "CDM"}});
        box.Modified = item.value("modified", std::int64_t{0});
        box.Deleted = item.value("deleted", false);
        box.DeletedAt = item.value("deletedAt", std::int64_t{0});
        box.DeletedBy = item.value("deletedBy", "");
        highest = std::max(highest, box.Id);
        // A repeated id overwrites the earlier box. Tags below are appended without that check.
        Boxes[box.Id] = box;
    }
    for (const json& item : data.value("tags", json::array())) {
        Tags.push_back(Tag{item.value("id", 0), item.value("domain", "SYSTEM"), item.value("name", ""),
                           item.value("description", "")});
        highest = std::max(highest, Tags.back().Id);
    }
    for (const json& item : data.value("records", json::array())) {
        Record record;
        record.Fields = item;
        record.Id = item.value("id", 0);
        record.BoxId = item.value("boxId", 0);
        record.Template = item.value("template", "");
        // Undecodable Base64 becomes empty content rather than failing the load.
        record.Content = FromBase64(item.value("content", "")).value_or("");
        record.Owner = item.value("owner", "");
        record.Modified = item.value("modified", std::int64_t{0});
        record.Deleted = item.value("deleted", false);
        record.DeletedAt = item.value("deletedAt", std::int64_t{0});
        record.DeletedBy = item.value("deletedBy", "");
        // These keys live in the typed members. Erasing them leaves Fields with only the plain
        // values, which RecordToStoreJson merges back.
        for (const char* key :
             {"id", "boxId", "template", "content", "owner", "modified", "deleted", "deletedAt", "deletedBy"})
            record.Fields.erase(key);
        highest = std::max(highest, record.Id);
        Records[record.Id] = record;
    }
    // Taking the larger of the two keeps new ids above every loaded one, even when "nextId" is
    // missing or too low.
    FNextId = std::max(highest + 1, data.value("nextId", 1));
    return true;
}

} // namespace vsim
