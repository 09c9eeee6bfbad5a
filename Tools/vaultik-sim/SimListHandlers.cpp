// Tags, search, search by note and the recycle bin.

#include "SimAccess.h"
#include "SimHandlers.h"
#include "SimText.h"

#include <set>

namespace vsim {

using nlohmann::json;

namespace {

json TagToWire(const Store& store, const Tag& tag) {
    return {{"id", tag.Id},
            {"name", tag.Name},
            {"description", tag.Description},
            {"domainId", store.DomainId(tag.Domain)}};
}

// The live records of boxes the user can see.
template <typename Visit> void ForVisibleRecords(Context& ctx, const User& user, Visit visit) {
    // A record is skipped when its own flag is deleted, or when LiveBox finds no box for it, or
    // when Visible refuses that box to the user.
    Store& store = ctx.State.Data;
    for (const auto& [id, record] : store.Records) {
        const Box* box = store.LiveBox(record.BoxId);
        if (!record.Deleted && box && store.Visible(*box, user))
            visit(record, *box);
    }
}

int OwnerId(Store& store, const std::string& domain, const std::string& name) {
    const User* user = store.FindUser(domain, name);
    // -1 marks an owner name that FindUser does not find in that domain.
    return user ? user->Id : -1;
}

bool InUserDomain(const Store& store, int boxId, const User& user) {
    const auto box = store.Boxes.find(boxId);
    // Domains compare ignoring ASCII letter case. A BoxId naming no entry in Boxes counts as
    // outside every domain, so such records never show up in the bin.
    return box != store.Boxes.end() && AsciiLower(box->second.Domain) == AsciiLower(user.Domain);
}

// The ids of a recycle-bin body {"boxes": [ids]}.
std::optional<std::set<int>> BinIds(const Context& ctx) {
    const auto body = ctx.JsonBody();
    // Any other body shape, or a single non-integer id, refuses the whole request. Duplicate ids
    // collapse in the set, so each id is handled once.
    if (!body || !body->is_object() || !body->contains("boxes") || !body->at("boxes").is_array())
        return std::nullopt;
    std::set<int> ids;
    for (const json& id : body->at("boxes")) {
        if (!id.is_number_integer())
            return std::nullopt;
        ids.insert(id.get<int>());
    }
    return ids;
}

json DeletedItem(Store& store, int id, const std::string& name, const std::string& type,
                 const std::string& tmpl, const std::string& owner, const std::string& domain,
                 std::int64_t date, int parentId) {
    // When parentId names no box, every parent field falls back: the name is empty, deletedParent
    // is false and deletedParentId is -1.
    const Box* parent = nullptr;
    if (const auto it = store.Boxes.find(parentId); it != store.Boxes.end())
        parent = &it->second;
    return {{"id", id},
            {"name", name},
            {"owner", owner},
            {"ownerId", OwnerId(store, domain, owner)},
            {"type", type},
            {"icon", 0},
            {"description", ""},
            {"whitebox", ""},
            {"login", ""},
            {"fromSite", ""},
            {"template", tmpl},
            {"parent", parent ? parent->Name : ""},
            {"date", date},
            {"deletedParent", parent && parent->Deleted},
            {"deletedParentId", parent ? parent->Id : -1},
            {"deletedParentName", parent && parent->Deleted ? parent->Name : ""}};
}

} // namespace

Reply HandleTags(Context& ctx) {
    User* user = nullptr;
    if (auto refusal = ctx.RequireUser(user))
        return Reply::Refused(*refusal);
    std::string domain = user->Domain;
    // boxId wins over domain when both are given. A boxId of 0, negative or not a number (atoi
    // gives 0) keeps the user's own domain. A positive one must pass FindBox and then switches to
    // that box's domain.
    if (ctx.Req.has_param("boxId")) {
        const int boxId = std::atoi(ctx.Req.get_param_value("boxId").c_str());
        Box* box = nullptr;
        if (boxId > 0) {
            if (auto refusal = FindBox(ctx, *user, boxId, box))
                return Reply::Refused(*refusal);
            domain = box->Domain;
        }
    } else if (ctx.Req.has_param("domain")) {
        domain = ctx.Req.get_param_value("domain");
        // A named domain must equal the user's own apart from letter case; any other domain is
        // refused with 403.
        if (AsciiLower(domain) != AsciiLower(user->Domain))
            return Reply::Refused({403, keys::AccessDenied});
    }
    json tags = json::array();
    for (const Tag& tag : ctx.State.Data.Tags)
        if (AsciiLower(tag.Domain) == AsciiLower(domain))
            tags.push_back(TagToWire(ctx.State.Data, tag));
    return Reply::Json({{"tags", tags}});
}

Reply HandleSearch(Context& ctx) {
    User* user = nullptr;
    if (auto refusal = ctx.RequireUser(user))
        return Reply::Refused(*refusal);
    const std::string& text = ctx.Args.at(0);
    Store& store = ctx.State.Data;
    json result = json::array();
    // Boxes and groups are listed first, then records, each matched when ContainsNoCase finds the
    // text in the name. parent is left empty when ParentId names no box.
    for (const auto& [id, box] : store.Boxes) {
        if (!store.Visible(box, *user) || !ContainsNoCase(box.Name, text))
            continue;
        const auto parent = store.Boxes.find(box.ParentId);
        result.push_back({{"id", box.Id},
                          {"parentId", box.ParentId},
                          {"name", box.Name},
                          {"description", box.Description},
                          {"type", box.Group ? "SAFEBOX_GROUP" : "SAFEBOX"},
                          {"ownerId", OwnerId(store, box.Domain, box.OwnerName)},
                          {"template", ""},
                          {"parent", parent == store.Boxes.end() ? "" : parent->second.Name}});
    }
    // A record hit reports its box as parent and its template both as type and as template.
    ForVisibleRecords(ctx, *user, [&](const Record& record, const Box& box) {
        if (ContainsNoCase(record.Name(), text))
            result.push_back({{"id", record.Id},
                              {"parentId", box.Id},
                              {"name", record.Name()},
                              {"description", record.Text("description")},
                              {"type", record.Template},
                              {"ownerId", OwnerId(store, box.Domain, record.Owner)},
                              {"template", record.Template},
                              {"parent", box.Name}});
    });
    return Reply::Json({{"result", result}});
}

Reply HandleSearchByNote(Context& ctx) {
    User* user = nullptr;
    if (auto refusal = ctx.RequireUser(user))
        return Reply::Refused(*refusal);
    const std::string& pattern = ctx.Args.at(0);
    json ids = json::array();
    ForVisibleRecords(ctx, *user, [&](const Record& record, const Box& box) {
        // A note search answers only ids with their box id, not the full entries that HandleSearch
        // gives.
        if (ContainsNoCase(record.Text("note"), pattern))
            ids.push_back({{"id", record.Id}, {"parentId", box.Id}});
    });
    return Reply::Json({{"recordIds", ids}});
}

Reply HandleListDeleted(Context& ctx) {
    User* user = nullptr;
    if (auto refusal = ctx.RequireUser(user))
        return Reply::Refused(*refusal);
    Store& store = ctx.State.Data;
    json items = json::array();
    // Deleted boxes are chosen by domain alone; Visible is not consulted here, unlike in search.
    for (const auto& [id, box] : store.Boxes)
        if (box.Deleted && AsciiLower(box.Domain) == AsciiLower(user->Domain))
            items.push_back(DeletedItem(store, id, box.Name, box.Group ? "SAFEBOX_GROUP" : "SAFEBOX", "",
                                        box.OwnerName, box.Domain, box.DeletedAt, box.ParentId));
    for (const auto& [id, record] : store.Records) {
        if (!record.Deleted || !InUserDomain(store, record.BoxId, *user))
            continue;
        // The user's domain goes to the owner lookup; InUserDomain has just found it equal to the
        // box's domain apart from letter case.
        json item = DeletedItem(store, id, record.Name(), "account", record.Template, record.Owner,
                                user->Domain, record.DeletedAt, record.BoxId);
        item["description"] = record.Text("description");
        item["login"] = record.Text("loginName");
        item["fromSite"] = record.Text("site");
        items.push_back(item);
    }
    return Reply::Json({{"items", items}});
}

Reply HandlePurgeDeleted(Context& ctx) {
    User* user = nullptr;
    if (auto refusal = RequireUserWithCode(ctx, user))
        return Reply::Refused(*refusal);
    const auto ids = BinIds(ctx);
    // A malformed bin body gets 422 with "boxes" as the invalid field.
    if (!ids)
        return Reply::Refused({422, keys::Invalid, {"boxes"}});
    Store& store = ctx.State.Data;
    // Purging a box takes the deleted records inside it along.
    std::set<int> purged;
    // Each id is tried both as a box id and as a record id, since the two live in separate maps.
    // An id that matches in both purges both, but it appears once in the answer.
    for (int id : *ids) {
        const auto box = store.Boxes.find(id);
        if (box != store.Boxes.end() && box->second.Deleted && InUserDomain(store, id, *user)) {
            // Live records carrying this BoxId are not touched by this loop.
            for (auto it = store.Records.begin(); it != store.Records.end();)
                it = it->second.BoxId == id && it->second.Deleted ? store.Records.erase(it) : std::next(it);
            store.Boxes.erase(box);
            purged.insert(id);
        }
        const auto record = store.Records.find(id);
        if (record != store.Records.end() && record->second.Deleted &&
            InUserDomain(store, record->second.BoxId, *user)) {
            store.Records.erase(record);
            purged.insert(id);
        }
    }
    // The answer names only what was actually removed: unknown, live or other-domain ids are left
    // out without an error.
    return Reply::Json({{"purged", purged}});
}

Reply HandleRestoreDeleted(Context& ctx) {
    User* user = nullptr;
    if (auto refusal = RequireUserWithCode(ctx, user))
        return Reply::Refused(*refusal);
    const auto ids = BinIds(ctx);
    if (!ids)
        return Reply::Refused({422, keys::Invalid, {"boxes"}});
    Store& store = ctx.State.Data;
    // A restored item brings its deleted containers back with it.
    const auto restoreBox = [&store, user](int boxId) {
        // Climbs from the box through each ParentId, clearing Deleted on every step. It stops at
        // the first id with no box or at a box of another domain. For example, a record in box 7
        // whose group is 3 brings back 7, then 3, then continues above 3.
        for (auto it = store.Boxes.find(boxId); it != store.Boxes.end();
             it = store.Boxes.find(it->second.ParentId)) {
            if (AsciiLower(it->second.Domain) != AsciiLower(user->Domain))
                break;
            it->second.Deleted = false;
        }
    };
    std::set<int> restored;
    for (int id : *ids) {
        // A deleted box id brings back the box together with its chain of containers.
        if (const auto box = store.Boxes.find(id); box != store.Boxes.end() && box->second.Deleted) {
            restoreBox(id);
            restored.insert(id);
        }
        const auto record = store.Records.find(id);
        if (record != store.Records.end() && record->second.Deleted &&
            InUserDomain(store, record->second.BoxId, *user)) {
            // The record is undeleted first, and then its box chain is walked from its BoxId.
            record->second.Deleted = false;
            restoreBox(record->second.BoxId);
            restored.insert(id);
        }
    }
    return Reply::Json({{"restored", restored}});
}

} // namespace vsim
