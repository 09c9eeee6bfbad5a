#pragma once
// The planned result of an import as a tree of texts, for the method dialog's
// preview; the window turns it into its own tree view.

#include <QString>

#include <memory>
#include <vector>

namespace Import {

class TImportTreeNode {
public:
    explicit TImportTreeNode(const QString& text = QString()) : FText(text) {}

    TImportTreeNode* Add(const QString& text) {
        FChildren.push_back(std::make_unique<TImportTreeNode>(text));
        return FChildren.back().get();
    }
    void Clear() { FChildren.clear(); }

    const QString& Text() const { return FText; }
    int Count() const { return int(FChildren.size()); }
    TImportTreeNode* Child(int index) const { return FChildren.at(std::size_t(index)).get(); }

private:
    QString FText;
    std::vector<std::unique_ptr<TImportTreeNode>> FChildren;
};

} // namespace Import
