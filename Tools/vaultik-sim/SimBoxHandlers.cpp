// Safe Boxes and Safe Box Groups: list, read, create, update, delete.

#include "SimAccess.h"
#include "SimHandlers.h"
#include "SimRecordJson.h"
#include "SimText.h"

namespace vsim {

using nlohmann::json;

namespace {

// Parent id 0 lists the top level; only boxes the user may see are included, with record counts
// only when the query asks for them.
Reply ListChildren(Context& ctx, const User& user, int parentId) {
    const bool counts = ctx.QueryFlag("getRecordsCount");
    json boxes = json::array();
    for (const auto& [id, box] : ctx.State.Data.Boxes)
        if (box.ParentId == parentId && ctx.State.Data.Visible(box, user))
            boxes.push_back(BoxToWire(ctx.State.Data, box, user, counts, false));
    return Reply::Json({{"safeboxes", boxes}});
}

// Reads the editable fields of a box body into the box.
std::optional<Refusal> ReadBoxBody(Context& ctx, Box& box) {
    const auto body = ctx.JsonBody();
    if (!body || !body->is_object())
        return Refusal{422, keys::Invalid, {"body"}};
    try {
        // Only the name is trimmed; the other texts are stored as sent.
        box.Name = Trim(body->value("name", box.Name));
        box.Description = body->value("description", box.Description);
        box.PasswordPattern = body->value("passwordPattern", box.PasswordPattern);
        box.PrivateBox = body->value("privateBox", box.PrivateBox);
        box.ExternalFilesPath = body->value("externalFilesPath", box.ExternalFilesPath);
        // The default type follows the box's current kind, so an update that omits type keeps it.
        const std::string type = body->value("type", box.Group ? "SAFEBOX_GROUP" : "SAFEBOX");
        if (type != "SAFEBOX" && type != "SAFEBOX_GROUP")
            return Refusal{422, keys::Invalid, {"type"}};
        box.Group = type == "SAFEBOX_GROUP";
    } catch (const json::exception&) {
        return Refusal{422, keys::Invalid, {"body"}};
    }
    if (box.Name.empty())
        return Refusal{422, keys::Invalid, {"name"}};
    // The limit counts bytes of the trimmed name, not characters.
    if (box.Name.size() > ctx.State.Config.MaxNameLength)
        return Refusal{422, keys::StringTooLong, {"name"}};
    return std::nullopt;
}

// Only direct children count, and deleted records and deleted child boxes do not block.
bool HasLiveContent(const Store& store, int boxId) {
    for (const auto& [id, record] : store.Records)
        if (record.BoxId == boxId && !record.Deleted)
            return true;
    for (const auto& [id, box] : store.Boxes)
        if (box.ParentId == boxId && !box.Deleted)
            return true;
    return false;
}

} // namespace

Reply HandleListBoxes(Context& ctx) {
    User* user = nullptr;
    if (auto refusal = ctx.RequireUser(user))
        return Reply::Refused(*refusal);
    return ListChildren(ctx, *user, 0);
}

Reply HandleListGroupBoxes(Context& ctx) {
    User* user = nullptr;
    if (auto refusal = ctx.RequireUser(user))
        return Reply::Refused(*refusal);
    const int groupId = ctx.IdArg(0);
    // An id of zero or below, which includes a segment that is not a number because atoi gives 0,
    // lists the top level.
    if (groupId <= 0)
        return ListChildren(ctx, *user, 0);
    Box* group = nullptr;
    if (auto refusal = FindBox(ctx, *user, groupId, group))
        return Reply::Refused(*refusal);
    // A plain box has no children to list, so asking for its contents is refused.
    if (!group->Group)
        return Reply::Refused({422, keys::Invalid, {"group"}});
    return ListChildren(ctx, *user, groupId);
}

Reply HandleGetBox(Context& ctx) {
    User* user = nullptr;
    Box* box = nullptr;
    if (auto refusal = ctx.RequireUser(user))
        return Reply::Refused(*refusal);
    if (auto refusal = FindBox(ctx, *user, ctx.IdArg(0), box))
        return Reply::Refused(*refusal);
    return Reply::Json(
        {{"safebox", BoxToWire(ctx.State.Data, *box, *user, false, ctx.QueryFlag("getExternalFilesPath"))}});
}

Reply HandleCreateBox(Context& ctx) {
    User* user = nullptr;
    if (auto refusal = RequireUserWithCode(ctx, user))
        return Reply::Refused(*refusal);
    // A negative id is treated as the top level.
    const int parentId = std::max(ctx.IdArg(0), 0);
    if (parentId > 0) {
        Box* parent = nullptr;
        if (auto refusal = FindBox(ctx, *user, parentId, parent))
            return Reply::Refused(*refusal);
        if (!parent->Group)
            return Reply::Refused({422, keys::Invalid, {"parentId"}});
        // Creating inside a group needs the 'C' right on that group, while top-level boxes need
        // one of the three roles below instead.
        if (auto refusal = RequireRight(ctx, *parent, *user, 'C'))
            return Reply::Refused(*refusal);
    } else if (!user->HasRole("SAFEBOX_MANAGER") && !user->HasRole("SAFEBOX_ADMIN") &&
               !user->HasRole("VLX_ADMIN")) {
        return Reply::Refused({403, keys::AccessDenied});
    }
    Box box;
    if (auto refusal = ReadBoxBody(ctx, box))
        return Reply::Refused(*refusal);
    // The last argument is 0 here and the box's own id on update.
    if (auto refusal = CheckBoxName(ctx, *user, box.Name, parentId, 0))
        return Reply::Refused(*refusal);
    // Id, parent, owner and domain are set after the body is read, so the body cannot supply them.
    box.Id = ctx.State.Data.NewId();
    box.ParentId = parentId;
    box.OwnerName = user->Name;
    box.Domain = user->Domain;
    box.Modified = NowMs();
    ctx.State.Data.Boxes[box.Id] = box;
    return Reply::Json({{"id", box.Id}});
}

Reply HandleUpdateBox(Context& ctx) {
    User* user = nullptr;
    Box* box = nullptr;
    if (auto refusal = RequireUserWithCode(ctx, user))
        return Reply::Refused(*refusal);
    if (auto refusal = FindBox(ctx, *user, ctx.IdArg(0), box))
        return Reply::Refused(*refusal);
    if (auto refusal = RequireRight(ctx, *box, *user, 'M'))
        return Reply::Refused(*refusal);
    // Changes are read into a copy, so a refused body leaves the stored box as it was.
    Box changed = *box;
    if (auto refusal = ReadBoxBody(ctx, changed))
        return Reply::Refused(*refusal);
    // An update may not turn a box into a group or a group into a box.
    if (changed.Group != box->Group)
        return Reply::Refused({422, keys::Invalid, {"type"}});
    // The name is checked within the box's current parent, since an update never moves a box.
    if (auto refusal = CheckBoxName(ctx, *user, changed.Name, box->ParentId, box->Id))
        return Reply::Refused(*refusal);
    changed.Modified = NowMs();
    *box = changed;
    return Reply::Json({{"id", box->Id}});
}

Reply HandleDeleteBox(Context& ctx) {
    User* user = nullptr;
    Box* box = nullptr;
    if (auto refusal = RequireUserWithCode(ctx, user))
        return Reply::Refused(*refusal);
    if (auto refusal = FindBox(ctx, *user, ctx.IdArg(0), box))
        return Reply::Refused(*refusal);
    if (auto refusal = RequireRight(ctx, *box, *user, 'D'))
        return Reply::Refused(*refusal);
    // A box or group is deleted only when it holds no live records and no live child boxes.
    if (HasLiveContent(ctx.State.Data, box->Id))
        return Reply::Refused({422, keys::SafeBoxNotEmpty, {box->Name}});
    // The box stays in the store, only marked deleted with time and user.
    box->Deleted = true;
    box->DeletedAt = NowMs();
    box->DeletedBy = user->Name;
    return Reply::Json(json::object());
}

} // namespace vsim
