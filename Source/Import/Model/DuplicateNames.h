#pragma once
// Finding names that occur more than once, in one hashed pass, so that the
// naming passes over large sources stay linear.

#include <QHash>
#include <QString>

#include <utility>
#include <vector>

namespace Import {

// Calls mark(item) on every item whose name equals another item's name
// (ordinal, case-sensitive); an item may be marked more than once.
template <class T, class Mark>
void MarkEqualNames(const std::vector<std::pair<QString, T*>>& names, Mark mark) {
    QHash<QString, T*> first;
    first.reserve(qsizetype(names.size()));
    for (const auto& [name, item] : names) {
        const auto it = first.constFind(name);
        if (it == first.constEnd()) {
            first.insert(name, item);
            continue;
        }
        mark(it.value());
        mark(item);
    }
}

} // namespace Import
