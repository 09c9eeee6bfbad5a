#pragma once
// The choice of the import method, with a preview of the planned result.

#include "ImportMethod.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QPushButton;
class QTreeWidget;

namespace Import {

class TImportTreeNode;

class TImportedMethodTree : public QDialog {
    Q_OBJECT
public:
    explicit TImportedMethodTree(QWidget* parent = nullptr);

    // Fills the tree for a method (the caller plans the import).
    std::function<void(TImportMethod method, TImportTreeNode& tree)> OnFillTree;

    void SetMethod(TImportMethod method);
    // -1 while none is picked.
    int Method() const;
    void ShowTree(const TImportTreeNode& tree);

    QComboBox* cbxMethod = nullptr;
    QTreeWidget* tvPreview = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void MethodPicked();
};

} // namespace Import
