#pragma once
// Finding equal names among many: sort, then compare neighbours. Keeps the
// naming passes O(n log n).

#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

namespace Import {

// Calls mark(item) on every item whose name equals another item's name
// (ordinal, case-sensitive). Reorders names.
template <class T, class Mark> void MarkEqualNames(std::vector<std::pair<QString, T*>>& names, Mark mark) {
    std::sort(
        names.begin(), names.end(),
        [](const std::pair<QString, T*>& a, const std::pair<QString, T*>& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < names.size(); ++i)
        if (names[i].first == names[i - 1].first) {
            mark(names[i - 1].second);
            mark(names[i].second);
        }
}

} // namespace Import
