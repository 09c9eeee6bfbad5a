// Records: list, create, read, update, delete, passwords, file content.

#include "SimAccess.h"
#include "SimHandlers.h"
#include "SimRecordJson.h"
#include "SimText.h"

namespace vsim {

using nlohmann::json;

namespace {

// Collects the record's tag names. ReadIncomingRecord has already made "tags" an array of strings,
// so get<std::string> holds for request bodies; no "tags" key gives an empty list.
std::vector<std::string> TagsOf(const json& fields) {
    std::vector<std::string> tags;
    for (const json& tag : fields.value("tags", json::array()))
        tags.push_back(tag.get<std::string>());
    return tags;
}

// Tags missing from the box's tag repository refuse the record, unless it
// asks for them to be made and the user or the box allows that. Returns the
// tags to add to the repository.
std::optional<Refusal> CheckTags(const Context& ctx, const User& user, const Box& box,
                                 const std::vector<std::string>& tags, bool forceCreate,
                                 std::vector<std::string>& toCreate) {
    // Every tag not yet in the repository of the box's domain is gathered in request order, and
    // only the first missing one is named in a refusal. Nothing is added here: the caller adds
    // toCreate only after its other checks pass, so a refused request leaves the repository
    // unchanged.
    for (const std::string& tag : tags)
        if (!ctx.State.Data.FindTag(box.Domain, tag))
            toCreate.push_back(tag);
    if (toCreate.empty())
        return std::nullopt;
    if (!forceCreate)
        return Refusal{422, keys::TagNotExists, {toCreate.front()}};
    // Creation needs the SAFEBOX_MANAGER role or the box's own permission: tags {a,b} with b
    // missing and forceCreate set, by a user without the role in a box that forbids it, are
    // refused with 403 naming b.
    if (!user.HasRole("SAFEBOX_MANAGER") && !box.CanCreateRecordTags)
        return Refusal{403, keys::TagCreateForbidden, {toCreate.front()}};
    return std::nullopt;
}

std::optional<Refusal> CheckRecordName(const Context& ctx, const std::string& name, int boxId, int exceptId) {
    // A blank or whitespace-only name is refused. A duplicate is another live record of the same
    // box that HasName matches; exceptId lets an update keep its own name, and the refusal's
    // RecordId points at the clashing record.
    if (Trim(name).empty())
        return Refusal{422, keys::Invalid, {"name"}};
    for (const auto& [id, record] : ctx.State.Data.Records)
        if (id != exceptId && record.BoxId == boxId && !record.Deleted && record.HasName(name))
            return Refusal{422, keys::AccountDuplicate, {name}, id};
    return std::nullopt;
}

std::optional<Refusal> CheckContentSize(const Context& ctx, const std::string& content) {
    // Content exactly at the limit passes: with a limit of 1000, 1000 bytes are taken and 1001
    // bytes are refused with "1000" as the parameter.
    const std::int64_t limit = ctx.State.Config.FileSizeLimit;
    if (static_cast<std::int64_t>(content.size()) > limit)
        return Refusal{422, keys::FileTooLarge, {std::to_string(limit)}};
    return std::nullopt;
}

// Whether an update body carries secret fields, which need the access code.
bool CarriesSecrets(const json& fields) {
    // Password fields and the secure note count as secret, and so does any attribute except
    // passwordPattern: attributes {"passwordPattern":"x"} alone need no code, while any other
    // attribute key does.
    if (fields.contains("password") || fields.contains("passwordRe") || fields.contains("sec-note"))
        return true;
    const auto attributes = fields.find("attributes");
    if (attributes == fields.end())
        return false;
    for (const auto& [key, value] : attributes->items())
        if (key != "passwordPattern")
            return true;
    return false;
}

std::optional<Refusal> FindAccountRecord(Context& ctx, User*& user, Record*& record, Box*& box) {
    // Shared by both password requests: a user with a valid access code, a record that user may
    // reach, and a record of an account kind.
    if (auto refusal = RequireUserWithCode(ctx, user))
        return refusal;
    if (auto refusal = FindRecord(ctx, *user, ctx.IdArg(0), record, box))
        return refusal;
    if (!record->IsAccountKind())
        return Refusal{422, keys::Invalid, {"template"}};
    return std::nullopt;
}

std::optional<Refusal> FindFileRecord(Context& ctx, User*& user, Record*& record, Box*& box) {
    // Unlike FindAccountRecord this takes a user already found, so each caller chooses whether the
    // access code is checked first.
    if (auto refusal = FindRecord(ctx, *user, ctx.IdArg(0), record, box))
        return refusal;
    if (!record->IsFileKind())
        return Refusal{422, keys::Invalid, {"template"}};
    return std::nullopt;
}

} // namespace

// Lists the live records of one box without secret fields; the fileInfo query flag adds file
// sizes. Deleted records stay in the store but are skipped.
Reply HandleListRecords(Context& ctx) {
    User* user = nullptr;
    Box* box = nullptr;
    if (auto refusal = ctx.RequireUser(user))
        return Reply::Refused(*refusal);
    if (auto refusal = FindBox(ctx, *user, ctx.IdArg(0), box))
        return Reply::Refused(*refusal);
    const bool fileInfo = ctx.QueryFlag("fileInfo");
    json records = json::array();
    for (const auto& [id, record] : ctx.State.Data.Records)
        if (record.BoxId == box->Id && !record.Deleted)
            records.push_back(RecordToWire(ctx, record, false, fileInfo));
    return Reply::Json({{"records", records}});
}

// Every check runs before anything changes, so a refused create adds neither tags nor a record.
// Group boxes hold no records, hence the refusal on boxId.
Reply HandleCreateRecord(Context& ctx) {
    User* user = nullptr;
    Box* box = nullptr;
    if (auto refusal = RequireUserWithCode(ctx, user))
        return Reply::Refused(*refusal);
    if (auto refusal = FindBox(ctx, *user, ctx.IdArg(0), box))
        return Reply::Refused(*refusal);
    if (box->Group)
        return Reply::Refused({422, keys::Invalid, {"boxId"}});
    if (auto refusal = RequireRight(ctx, *box, *user, 'C'))
        return Reply::Refused(*refusal);
    IncomingRecord incoming;
    if (auto refusal = ReadIncomingRecord(ctx, incoming))
        return Reply::Refused(*refusal);
    if (!IsRecordTemplate(incoming.Template))
        return Reply::Refused({422, keys::Invalid, {"template"}});
    json& fields = incoming.Fields;
    // A password must come with an equal passwordRe; a missing passwordRe reads as "", so a
    // non-empty password sent alone is refused.
    if (fields.contains("password") && fields.value("password", "") != fields.value("passwordRe", ""))
        return Reply::Refused({422, keys::Invalid, {"passwordRe"}});
    std::vector<std::string> newTags;
    if (auto refusal = CheckTextLengths(ctx.State.Config, fields))
        return Reply::Refused(*refusal);
    if (auto refusal = CheckRecordName(ctx, fields.value("name", ""), box->Id, 0))
        return Reply::Refused(*refusal);
    if (auto refusal = CheckTags(ctx, *user, *box, TagsOf(fields), ctx.QueryFlag("forceCreateTags"), newTags))
        return Reply::Refused(*refusal);
    if (incoming.Content)
        if (auto refusal = CheckContentSize(ctx, *incoming.Content))
            return Reply::Refused(*refusal);
    // Only now do the missing tags allowed by forceCreateTags enter the domain's repository.
    for (const std::string& tag : newTags)
        ctx.State.Data.AddTag(box->Domain, tag);
    Record record;
    record.Id = ctx.State.Data.NewId();
    record.BoxId = box->Id;
    record.Template = incoming.Template;
    // Moves the fields out of incoming, which is not read again.
    record.Fields = std::move(fields);
    record.Content = incoming.Content.value_or(std::string());
    record.Owner = user->Name;
    record.Modified = NowMs();
    const int id = record.Id;
    ctx.State.Data.Records[id] = std::move(record);
    return Reply::Json({{"id", id}});
}

Reply HandleGetRecord(Context& ctx) {
    User* user = nullptr;
    Record* record = nullptr;
    Box* box = nullptr;
    if (auto refusal = ctx.RequireUser(user))
        return Reply::Refused(*refusal);
    if (auto refusal = FindRecord(ctx, *user, ctx.IdArg(0), record, box))
        return Reply::Refused(*refusal);
    // Secret fields only go out with a valid access code.
    const bool secret = ctx.HasAccessCode();
    if (secret)
        if (auto refusal = ctx.CheckAccessCode(*user))
            return Reply::Refused(*refusal);
    return Reply::Json({{"record", RecordToWire(ctx, *record, secret, true)}});
}

Reply HandleUpdateRecord(Context& ctx) {
    User* user = nullptr;
    Record* record = nullptr;
    Box* box = nullptr;
    if (auto refusal = ctx.RequireUser(user))
        return Reply::Refused(*refusal);
    if (auto refusal = FindRecord(ctx, *user, ctx.IdArg(0), record, box))
        return Reply::Refused(*refusal);
    if (auto refusal = RequireRight(ctx, *box, *user, 'M'))
        return Reply::Refused(*refusal);
    IncomingRecord incoming;
    if (auto refusal = ReadIncomingRecord(ctx, incoming))
        return Reply::Refused(*refusal);
    json& fields = incoming.Fields;
    // The code is checked when the body carries secrets and also whenever one is sent, so a bad
    // code refuses even an update of plain fields.
    if (CarriesSecrets(fields) || ctx.HasAccessCode())
        if (auto refusal = ctx.CheckAccessCode(*user))
            return Reply::Refused(*refusal);
    // An empty template keeps the record's own; a different one is refused, so a record's kind
    // never changes.
    if (!incoming.Template.empty() && incoming.Template != record->Template)
        return Reply::Refused({422, keys::Invalid, {"template"}});
    // Passwords change only through their own request.
    fields.erase("password");
    fields.erase("passwordRe");
    std::vector<std::string> newTags;
    if (auto refusal = CheckTextLengths(ctx.State.Config, fields))
        return Reply::Refused(*refusal);
    if (fields.contains("name"))
        if (auto refusal = CheckRecordName(ctx, fields.value("name", ""), box->Id, record->Id))
            return Reply::Refused(*refusal);
    // Update never makes tags: with forceCreate false any unknown tag refuses the request, so on
    // success newTags is empty.
    if (auto refusal = CheckTags(ctx, *user, *box, TagsOf(fields), false, newTags))
        return Reply::Refused(*refusal);
    if (incoming.Content)
        if (auto refusal = CheckContentSize(ctx, *incoming.Content))
            return Reply::Refused(*refusal);
    // Merges rather than replaces, so keys absent from the body stay. Existing attributes are
    // merged key by key, e.g. {a:1,b:2} updated with {b:3} gives {a:1,b:3}; a record without
    // attributes takes the body's object whole.
    for (const auto& [key, value] : fields.items()) {
        if (key == "attributes" && record->Fields.contains("attributes"))
            record->Fields["attributes"].update(value);
        else
            record->Fields[key] = value;
    }
    if (incoming.Content)
        record->Content = *incoming.Content;
    record->Modified = NowMs();
    return Reply::Json({{"id", record->Id}});
}

Reply HandleDeleteRecord(Context& ctx) {
    User* user = nullptr;
    Record* record = nullptr;
    Box* box = nullptr;
    if (auto refusal = RequireUserWithCode(ctx, user))
        return Reply::Refused(*refusal);
    if (auto refusal = FindRecord(ctx, *user, ctx.IdArg(0), record, box))
        return Reply::Refused(*refusal);
    if (auto refusal = RequireRight(ctx, *box, *user, 'D'))
        return Reply::Refused(*refusal);
    // Deletion only marks the record: it stays in Records with who and when, and listings, name
    // checks and box counts skip it.
    record->Deleted = true;
    record->DeletedAt = NowMs();
    record->DeletedBy = user->Name;
    return Reply::Json(json::object());
}

Reply HandleGetPasswords(Context& ctx) {
    User* user = nullptr;
    Record* record = nullptr;
    Box* box = nullptr;
    if (auto refusal = FindAccountRecord(ctx, user, record, box))
        return Reply::Refused(*refusal);
    // The access code is required through FindAccountRecord; the password goes out through
    // SealValue.
    return Reply::Json({{"password", ctx.SealValue(record->Text("password"))}});
}

Reply HandleSetPasswords(Context& ctx) {
    User* user = nullptr;
    Record* record = nullptr;
    Box* box = nullptr;
    if (auto refusal = FindAccountRecord(ctx, user, record, box))
        return Reply::Refused(*refusal);
    if (auto refusal = RequireRight(ctx, *box, *user, 'M'))
        return Reply::Refused(*refusal);
    const auto body = ctx.JsonBody();
    if (!body || !body->is_object() || !body->contains("password") || !body->at("password").is_string())
        return Reply::Refused({422, keys::Invalid, {"password"}});
    // Both values pass through OpenValue, and either one failing to open refuses with
    // DecryptFailed before they are compared.
    const auto password = ctx.OpenValue(body->at("password").get<std::string>());
    const auto repeated = ctx.OpenValue(body->value("passwordRe", ""));
    if (!password || !repeated)
        return Reply::Refused({422, keys::DecryptFailed});
    if (*password != *repeated)
        return Reply::Refused({422, keys::Invalid, {"passwordRe"}});
    // Updates strip these two fields, so after creation this request is the way to change them.
    record->Fields["password"] = *password;
    record->Fields["passwordRe"] = *repeated;
    record->Modified = NowMs();
    return Reply::Json(json::object());
}

Reply HandleUpload(Context& ctx) {
    User* user = nullptr;
    Record* record = nullptr;
    Box* box = nullptr;
    if (auto refusal = RequireUserWithCode(ctx, user))
        return Reply::Refused(*refusal);
    if (auto refusal = FindFileRecord(ctx, user, record, box))
        return Reply::Refused(*refusal);
    if (auto refusal = RequireRight(ctx, *box, *user, 'M'))
        return Reply::Refused(*refusal);
    // The content comes from the multipart field "file", not from a JSON body, and replaces the
    // old content whole.
    if (!ctx.Req.has_file("file"))
        return Reply::Refused({422, keys::Invalid, {"file"}});
    const std::string content = ctx.Req.get_file_value("file").content;
    if (auto refusal = CheckContentSize(ctx, content))
        return Reply::Refused(*refusal);
    record->Content = content;
    record->Modified = NowMs();
    return Reply::Json(json::object());
}

Reply HandleDownload(Context& ctx) {
    User* user = nullptr;
    Record* record = nullptr;
    Box* box = nullptr;
    if (auto refusal = ctx.RequireUser(user))
        return Reply::Refused(*refusal);
    if (auto refusal = FindFileRecord(ctx, user, record, box))
        return Reply::Refused(*refusal);
    // The access code may arrive as the form field VLX-Access-Code of the POST body; without that
    // field nullopt is handed to CheckAccessCode.
    const auto form = ParseForm(ctx.Req.body);
    const auto formCode = form.find("VLX-Access-Code");
    if (auto refusal = ctx.CheckAccessCode(
            *user, formCode == form.end() ? std::nullopt : std::optional<std::string>(formCode->second)))
        return Reply::Refused(*refusal);
    Reply reply;
    // The stored bytes go out as they are, as octet-stream rather than JSON, and are not sealed.
    reply.Body = record->Content;
    reply.ContentType = "application/octet-stream";
    return reply;
}

Reply HandleFileSizeLimit(Context& ctx) {
    User* user = nullptr;
    if (auto refusal = ctx.RequireUser(user))
        return Reply::Refused(*refusal);
    // Needs a signed-in user only, no access code.
    return Reply::Json({{"fileSizeLimit", ctx.State.Config.FileSizeLimit}});
}

} // namespace vsim
