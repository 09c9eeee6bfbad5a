#pragma once
// Look-ups that every data handler makes: the user, the box or record asked
// for (404 when it is not there for this user) and the user's rights on it.

#include "SimContext.h"

#include <optional>

namespace vsim {

// The signed-in user and, when required, a valid access code.
std::optional<Refusal> RequireUserWithCode(Context& ctx, User*& user);

std::optional<Refusal> FindBox(Context& ctx, const User& user, int id, Box*& box);
std::optional<Refusal> FindRecord(Context& ctx, const User& user, int id, Record*& record, Box*& box);

// 403 unless the user's rights on the box hold the letter (C, D or M).
std::optional<Refusal> RequireRight(const Context& ctx, const Box& box, const User& user, char right);

// 422 when another live box or group of the parent has the name: the key
// names the one found, "safebox.duplicate" when the user cannot see it.
std::optional<Refusal> CheckBoxName(const Context& ctx, const User& user, const std::string& name,
                                    int parentId, int exceptId);

} // namespace vsim
