/*
 * Lets the user pick an import method from a combo box and previews, as a tree, what that method
 * would produce. Picking a method, or showing the dialog, runs MethodPicked. MethodPicked asks the
 * caller's OnFillTree to fill a fresh TImportTreeNode, then copies it into the widget through
 * ShowTree. Next stays disabled until a method is selected.
 */
#include "Import.Dlg.MethodTree.h"

#include "Import.VLX.WaitCursor.h"
#include "ImportTreeNode.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Import {

namespace {

// Mirrors each child's text under item recursively, depth first, so the widget tree has the same
// shape as the node tree.
void AddChildren(QTreeWidgetItem* item, const TImportTreeNode& node) {
    for (int i = 0; i < node.Count(); ++i) {
        auto* child = new QTreeWidgetItem(item, {node.Child(i)->Text()});
        AddChildren(child, *node.Child(i));
    }
}

} // namespace

TImportedMethodTree::TImportedMethodTree(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Select Method for Import"));
    cbxMethod = new QComboBox(this);
    // Combo index i holds method i, for 0 to ImportMethodCount-1, which lets SetMethod and Method
    // convert with plain casts.
    for (int method = 0; method < ImportMethodCount; ++method)
        cbxMethod->addItem(ImportMethodDialogText(TImportMethod(method)));
    // No method is selected at first, so Next stays off until the user or SetMethod picks one.
    cbxMethod->setCurrentIndex(-1);
    tvPreview = new QTreeWidget(this);
    tvPreview->setHeaderHidden(true);
    btnNext = new QPushButton(QStringLiteral("&Next"), this);
    btnNext->setDefault(true);
    btnNext->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(btnNext, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // activated fires only on a user's choice, not on setCurrentIndex; a method set in code is
    // handled by showEvent calling MethodPicked.
    connect(cbxMethod, &QComboBox::activated, this, &TImportedMethodTree::MethodPicked);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnNext);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Choose import method:"), this));
    layout->addWidget(cbxMethod);
    layout->addWidget(
        new QLabel(QStringLiteral("How it will look like after the import (not all the data shown)"), this));
    layout->addWidget(tvPreview, 1);
    layout->addLayout(buttons);
    resize(520, 480);
}

void TImportedMethodTree::SetMethod(TImportMethod method) {
    // This does not refresh the preview or Next; showEvent does that when the dialog appears.
    cbxMethod->setCurrentIndex(method);
}

int TImportedMethodTree::Method() const {
    return cbxMethod->currentIndex();
}

void TImportedMethodTree::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Brings Next and the preview in line with a method set by SetMethod before the dialog
    // appeared.
    MethodPicked();
}

void TImportedMethodTree::MethodPicked() {
    btnNext->setEnabled(Method() >= 0);
    // Without a method or a fill callback, the preview keeps whatever it showed before.
    if (Method() < 0 || !OnFillTree)
        return;
    // The wait cursor covers the callback's planning run and the tree copy.
    TWaitCursor wait;
    TImportTreeNode tree;
    OnFillTree(TImportMethod(Method()), tree);
    ShowTree(tree);
}

void TImportedMethodTree::ShowTree(const TImportTreeNode& tree) {
    // Removes the previous preview; the root's own text is not shown, and its children become the
    // top-level items.
    tvPreview->clear();
    for (int i = 0; i < tree.Count(); ++i) {
        auto* item = new QTreeWidgetItem(tvPreview, {tree.Child(i)->Text()});
        AddChildren(item, *tree.Child(i));
    }
    tvPreview->expandAll();
}

} // namespace Import
