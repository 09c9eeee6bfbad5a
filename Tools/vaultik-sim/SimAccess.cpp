#include "SimAccess.h"

#include "SimText.h"

namespace vsim {

std::optional<Refusal> RequireUserWithCode(Context& ctx, User*& user) {
    if (auto refusal = ctx.RequireUser(user))
        return refusal;
    return ctx.CheckAccessCode(*user);
}

std::optional<Refusal> FindBox(Context& ctx, const User& user, int id, Box*& box) {
    box = ctx.State.Data.LiveBox(id);
    if (!box || !ctx.State.Data.Visible(*box, user))
        return Refusal{404, keys::NotFound, {std::to_string(id)}};
    return std::nullopt;
}

std::optional<Refusal> FindRecord(Context& ctx, const User& user, int id, Record*& record, Box*& box) {
    record = ctx.State.Data.LiveRecord(id);
    if (!record)
        return Refusal{404, keys::NotFound, {std::to_string(id)}};
    return FindBox(ctx, user, record->BoxId, box);
}

std::optional<Refusal> RequireRight(const Context& ctx, const Box& box, const User& user, char right) {
    if (ctx.State.Data.RightsOf(box, user).find(right) == std::string::npos)
        return Refusal{403, keys::AccessDenied};
    return std::nullopt;
}

std::optional<Refusal> CheckBoxName(const Context& ctx, const User& user, const std::string& name,
                                    int parentId, int exceptId) {
    for (const auto& [id, box] : ctx.State.Data.Boxes) {
        if (id == exceptId || box.Deleted || box.ParentId != parentId || box.Name != name ||
            AsciiLower(box.Domain) != AsciiLower(user.Domain))
            continue;
        const bool visible = ctx.State.Data.Visible(box, user);
        return Refusal{422, visible ? keys::SafeBoxNameExists : keys::SafeBoxDuplicate, {name}, id};
    }
    return std::nullopt;
}

} // namespace vsim
