/*
 * Converts records between request bodies, the store and answers. ReadIncomingRecord opens
 * client-encrypted values, normalises tags and pulls base64 file content out of the fields before
 * handlers run CheckTextLengths on them; RecordToWire and BoxToWire build answers, sealing record
 * texts when the context is encrypted. OpenTexts and SealTexts are the two directions of that
 * per-value encryption but differ in reach, so what is opened on the way in is not the mirror of
 * what is sealed on the way out.
 */
#include "SimRecordJson.h"

#include "SimText.h"

namespace vsim {

using nlohmann::json;

namespace {

const char* const kRecordTemplates[] = {"account", "account-sec", "file", "cert", "ccard", "external-file"};

// Opens every text value of an object (the client encrypts each value on its
// own); numbers and other kinds stay as they are.
bool OpenTexts(const Context& ctx, json& object) {
    // Only top-level strings and strings inside "attributes" are opened; arrays such as tags stay
    // as sent. The first value that fails stops the walk with the object half opened, which the
    // caller then discards.
    for (auto& [key, value] : object.items()) {
        if (value.is_string()) {
            const auto plain = ctx.OpenValue(value.get<std::string>());
            if (!plain)
                return false;
            value = *plain;
        } else if (key == "attributes" && value.is_object() && !OpenTexts(ctx, value)) {
            return false;
        }
    }
    return true;
}

void SealTexts(const Context& ctx, json& object) {
    // Recurses into every object and array, tags included, and skips a "launcher" key at any
    // depth.
    for (auto& [key, value] : object.items()) {
        if (key == "launcher")
            continue; // the client reads the launcher by name before it decrypts
        if (value.is_string())
            value = ctx.SealValue(value.get<std::string>());
        else if (value.is_object() || value.is_array())
            SealTexts(ctx, value);
    }
}

} // namespace

bool IsRecordTemplate(const std::string& name) {
    for (const char* known : kRecordTemplates)
        if (name == known)
            return true;
    return false;
}

std::optional<Refusal> ReadIncomingRecord(const Context& ctx, IncomingRecord& out) {
    const auto body = ctx.JsonBody();
    if (!body || !body->is_object())
        return Refusal{422, keys::Invalid, {"body"}};
    // Works on a copy, so the parsed body is left as sent.
    json fields = *body;
    // Opening comes first, so the template and tag text below are read in plain form.
    if (ctx.Encrypted() && !OpenTexts(ctx, fields))
        return Refusal{422, keys::DecryptFailed};
    out.Template = fields.value("template", "");
    // The id and template are never kept as fields: handlers take the id from the path and the
    // template is held apart.
    fields.erase("id");
    fields.erase("template");
    // Tags arrive as one text for SplitTagText or as an array, from which only non-empty strings
    // are kept, so ["a","",5] becomes ["a"]; any other kind is refused.
    if (const auto tags = fields.find("tags"); tags != fields.end()) {
        json names = json::array();
        if (tags->is_string()) {
            for (const std::string& tag : SplitTagText(tags->get<std::string>()))
                names.push_back(tag);
        } else if (tags->is_array()) {
            for (const json& tag : *tags)
                if (tag.is_string() && !tag.get<std::string>().empty())
                    names.push_back(tag);
        } else {
            return Refusal{422, keys::Invalid, {"tags"}};
        }
        *tags = names;
    }
    if (const auto attributes = fields.find("attributes");
        attributes != fields.end() && !attributes->is_object())
        return Refusal{422, keys::Invalid, {"attributes"}};
    // Content must be base64 text; once decoded it leaves Fields and travels in Content, so it is
    // never stored or length-checked as a text field.
    if (const auto content = fields.find("content"); content != fields.end()) {
        const auto bytes = content->is_string() ? FromBase64(content->get<std::string>()) : std::nullopt;
        if (!bytes)
            return Refusal{422, keys::Invalid, {"content"}};
        out.Content = *bytes;
        fields.erase(content);
    }
    out.Fields = std::move(fields);
    return std::nullopt;
}

std::optional<Refusal> CheckTextLengths(const Settings& settings, const json& fields) {
    for (const auto& [key, value] : fields.items()) {
        if (value.is_object()) {
            if (auto refusal = CheckTextLengths(settings, value))
                return refusal;
            continue;
        }
        if (!value.is_string())
            continue;
        // Lengths are counted in bytes, and "name" gets its own limit at any depth, also inside
        // attributes; arrays such as tags are not checked.
        const std::size_t limit = key == "name" ? settings.MaxNameLength : settings.MaxTextLength;
        if (value.get<std::string>().size() > limit)
            return Refusal{422, keys::StringTooLong, {key}};
    }
    return std::nullopt;
}

json RecordToWire(const Context& ctx, const Record& record, bool secretFields, bool fileSize) {
    json out = {{"id", record.Id},
                {"template", record.Template},
                {"name", record.Name()},
                {"description", record.Text("description")},
                {"note", record.Text("note")},
                {"site", record.Text("site")},
                {"tags", record.Fields.value("tags", json::array())},
                {"modified", record.Modified}};
    const std::string launcher = record.Text("launcher");
    if (!launcher.empty())
        out["launcher"] = launcher;
    // Only the plain account template shows login and server; account-sec does not.
    if (record.Template == "account") {
        out["loginName"] = record.Text("loginName");
        out["serverAddress"] = record.Text("serverAddress");
    }
    if (record.IsFileKind()) {
        out["fileName"] = record.FileName();
        if (fileSize)
            out["fileSizeApprox"] = record.Content.size();
    }
    // Attributes go out only with secret fields, which HandleGetRecord asks for after a valid
    // code.
    if (secretFields)
        out["attributes"] = record.Fields.value("attributes", json::object());
    if (ctx.Encrypted()) {
        const json id = out["id"], modified = out["modified"];
        const json size = out.value("fileSizeApprox", json());
        SealTexts(ctx, out);
        out["id"] = id;
        out["modified"] = modified;
        if (!size.is_null())
            out["fileSizeApprox"] = size;
    }
    return out;
}

json BoxToWire(const Store& store, const Box& box, const User& user, bool recordsCount,
               bool externalFilesPath) {
    json out = {{"id", box.Id},
                {"name", box.Name},
                {"type", box.Group ? "SAFEBOX_GROUP" : "SAFEBOX"},
                {"description", box.Description},
                {"passwordPattern", box.PasswordPattern},
                {"privateBox", box.PrivateBox},
                {"parentId", box.ParentId},
                {"ownerName", box.OwnerName},
                {"domainName", box.Domain},
                {"boxACL", store.RightsOf(box, user)},
                {"canCreateRecordTags", box.CanCreateRecordTags},
                {"watched", false},
                {"watchedAccesses", false},
                {"order", 0},
                {"modified", box.Modified}};
    if (recordsCount) {
        // Counts live records by scanning the whole store once per box; each bool adds 0 or 1.
        std::int64_t count = 0;
        for (const auto& [id, record] : store.Records)
            count += record.BoxId == box.Id && !record.Deleted;
        out["recordsCount"] = count;
    }
    if (externalFilesPath)
        out["externalFilesPath"] = box.ExternalFilesPath;
    return out;
}

} // namespace vsim
