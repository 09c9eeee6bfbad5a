/*
 * Loads a parsed configuration document into the shared state: settings first, then users, boxes
 * and groups, records, tags and fault rules. Boxes refer to their parent group, and records to
 * their box, by name, and each lookup only sees items added earlier, so the order of the lists
 * matters. Every Apply step reports failure through the error text and a false result, and JSON
 * type errors thrown while reading values are caught once in ApplyConfig. Items applied before a
 * failure stay in the store.
 */
#include "SimConfig.h"

#include "SimRecordJson.h"
#include "SimText.h"

#include <fstream>
#include <sstream>

namespace vsim {

using nlohmann::json;

namespace {

// Reads the whole file as bytes; false only when it cannot be opened.
bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream buffer;
    buffer << file.rdbuf();
    text = buffer.str();
    return true;
}

bool ApplyUsers(const json& users, Store& store, std::string& error) {
    for (const json& item : users) {
        User user;
        // Ids follow list order from 1, so the third user gets 3 and, without a uid, the uid "u3".
        user.Id = static_cast<int>(store.Users.size()) + 1;
        user.Domain = item.value("domain", "SYSTEM");
        user.Name = item.value("name", "");
        user.Password = item.value("password", "");
        user.Uid = item.value("uid", "u" + std::to_string(user.Id));
        user.Locale = item.value("locale", "en");
        user.TotpSecret = item.value("totpSecret", "");
        user.AccessCode = item.value("accessCode", "");
        user.CertificateSubject = item.value("certificateSubject", "");
        for (const json& role : item.value("roles", json::array()))
            user.Roles.insert(role.get<std::string>());
        // The name is checked after the other fields are read, so one nameless user stops the load
        // while earlier users stay.
        if (user.Name.empty()) {
            error = "a user without a name";
            return false;
        }
        store.Users.push_back(user);
    }
    return true;
}

// Returns the first box with that name, or 0 when there is none; 0 also stands for the top level.
int FindBoxId(const Store& store, const std::string& name) {
    for (const auto& [id, box] : store.Boxes)
        if (box.Name == name)
            return id;
    return 0;
}

bool ApplyBoxes(const json& boxes, Store& store, std::string& error) {
    for (const json& item : boxes) {
        Box box;
        // An id is taken even when this item is then rejected.
        box.Id = store.NewId();
        box.Name = item.value("name", "");
        box.Group = item.value("type", "SAFEBOX") == "SAFEBOX_GROUP";
        box.Description = item.value("description", "");
        box.PasswordPattern = item.value("passwordPattern", "");
        box.OwnerName = item.value("owner", "");
        box.Domain = item.value("domain", "SYSTEM");
        box.ExternalFilesPath = item.value("externalFilesPath", "");
        box.PrivateBox = item.value("privateBox", false);
        box.CanCreateRecordTags = item.value("canCreateRecordTags", false);
        box.Modified = NowMs();
        if (const auto acl = item.find("acl"); acl != item.end()) {
            // A string gives every user the same rights, so "CDM" becomes {"*": "CDM"}; an object
            // maps user names to rights.
            if (acl->is_string())
                box.Acl = {{"*", acl->get<std::string>()}};
            else
                box.Acl = acl->get<std::map<std::string, std::string>>();
        }
        if (const std::string parent = item.value("parent", ""); !parent.empty()) {
            box.ParentId = FindBoxId(store, parent);
            // The parent must already be listed and must be a group; the lookup found the id, so
            // operator[] reads an existing box.
            if (box.ParentId == 0 || !store.Boxes[box.ParentId].Group) {
                error = "box \"" + box.Name + "\": its parent \"" + parent + "\" is no earlier group";
                return false;
            }
        }
        if (box.Name.empty()) {
            error = "a box without a name";
            return false;
        }
        store.Boxes[box.Id] = box;
    }
    return true;
}

bool ApplyRecords(const json& records, Store& store, std::string& error) {
    for (const json& item : records) {
        Record record;
        record.Id = store.NewId();
        record.BoxId = FindBoxId(store, item.value("box", ""));
        // The box must be listed earlier and must be a plain box, not a group.
        if (record.BoxId == 0 || store.Boxes[record.BoxId].Group) {
            error = "record \"" + item.value("name", "") + "\": no box \"" + item.value("box", "") + "\"";
            return false;
        }
        // All other keys of the item, including owner, stay in the record's fields; only box,
        // template and content are taken out.
        record.Fields = item;
        record.Fields.erase("box");
        record.Template = item.value("template", "account");
        record.Fields.erase("template");
        if (const auto tags = record.Fields.find("tags"); tags != record.Fields.end() && tags->is_string()) {
            json names = json::array();
            // A tag list written as one string is split into an array of names.
            for (const std::string& tag : SplitTagText(tags->get<std::string>()))
                names.push_back(tag);
            *tags = names;
        }
        if (const auto content = record.Fields.find("content"); content != record.Fields.end()) {
            // Content is given as Base64; invalid text stores empty content, while a value that is
            // not a string throws.
            record.Content = FromBase64(content->get<std::string>()).value_or("");
            record.Fields.erase(content);
        }
        record.Owner = item.value("owner", "");
        record.Modified = NowMs();
        // The template is checked only after the record is built, so its name can appear in the
        // message.
        if (!IsRecordTemplate(record.Template)) {
            error = "record \"" + record.Name() + "\": unknown template \"" + record.Template + "\"";
            return false;
        }
        store.Records[record.Id] = record;
    }
    return true;
}

} // namespace

bool ApplyConfig(const json& config, SimState& state, LoadedConfig& loaded, std::string& error) {
    if (!config.is_object()) {
        error = "the configuration is no JSON object";
        return false;
    }
    try {
        Settings& settings = state.Config;
        // Each setting keeps its current value when its key is absent.
        settings.Encryption = config.value("encryption", settings.Encryption);
        settings.SecondFactor = config.value("secondFactor", settings.SecondFactor);
        settings.AccessCodeMaxFailures =
            config.value("accessCodeMaxFailures", settings.AccessCodeMaxFailures);
        settings.AccessCodeTimeout = config.value("accessCodeTimeout", settings.AccessCodeTimeout);
        settings.FileSizeLimit = config.value("fileSizeLimit", settings.FileSizeLimit);
        // clientCA is replaced, with an empty text when absent, and a readable clientCAFile then
        // overrides it.
        settings.ClientCaPem = config.value("clientCA", "");
        if (const std::string caFile = config.value("clientCAFile", "");
            !caFile.empty() && !ReadFile(caFile, settings.ClientCaPem)) {
            error = "cannot read " + caFile;
            return false;
        }
        Store& store = state.Data;
        // Users, then boxes, then records, since records are placed in boxes by name.
        if (!ApplyUsers(config.value("users", json::array()), store, error) ||
            !ApplyBoxes(config.value("boxes", json::array()), store, error) ||
            !ApplyRecords(config.value("records", json::array()), store, error))
            return false;
        for (const json& tag : config.value("tags", json::array()))
            store.AddTag(tag.value("domain", "SYSTEM"), tag.value("name", ""), tag.value("description", ""));
        // Fault rules are parsed last, after all data has been stored.
        return ParseFaults(config.value("faults", json::array()), loaded.Faults, error);
    } catch (const json::exception& e) {
        // A value of the wrong kind in the file.
        error = e.what();
        return false;
    }
}

} // namespace vsim
