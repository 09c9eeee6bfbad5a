#pragma once
// An owning list of server objects with look-ups by name and id, and the
// lines of the Safe Box and Safe Box Group choice lists.

#include "VLX.Classes.h"
#include "VLX.IdStringList.h"

#include <memory>
#include <optional>
#include <vector>

namespace VLX {

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TVlxList {
public:
    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    TVlxObject* At(int index) const { return FItems.at(std::size_t(index)).get(); }
    TVlxObject* operator[](int index) const { return At(index); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

    // Appends; the list no longer counts as sorted.
    TVlxObject* Add(std::unique_ptr<TVlxObject> object);
    // Removes the object from the list and hands it over.
    std::unique_ptr<TVlxObject> Extract(int index);
    void Delete(int index);
    void Clear();

    bool Sorted() const { return FSorted; }
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates value) { FDuplicates = value; }

    // Binary search by name (locale-aware, ignoring case) on a sorted list;
    // false on an unsorted one. `index` is the match, or where the name would
    // be inserted. With accepted duplicates the leftmost match is given.
    bool Find(const QString& name, int& index) const;
    // The first object with that id, or none.
    TVlxObject* FindBy(qint32 id) const;
    // Id of the first box or group of that name (ignoring case).
    std::optional<qint32> FindSafeBox(const QString& name) const;
    // Name of the box or group with that id.
    std::optional<QString> FindSafeBox(qint32 id) const;

    int NumberOfMarked() const;
    // Sum of the objects' JSON sizes.
    qint64 Size() const;
    // Objects that are not external files.
    int StandardCount() const;

    // Sorts by name (locale-aware, ignoring case) unless already sorted.
    void SortByName();

    // Fills `lines` with the display names of the wanted objects, each with
    // its id, and `parents` (when given) with the same lines carrying the
    // parent ids. Boxes a user may not add records to are left out unless
    // `allObjects` is set.
    void Populate(TIdStringList& lines, TVlxObjectSet wanted, TIdStringList* parents = nullptr,
                  bool allObjects = false) const;

private:
    std::vector<std::unique_ptr<TVlxObject>> FItems;
    bool FSorted = false;
    TDuplicates FDuplicates = dupError;
};

} // namespace VLX
