#pragma once
// The choice of the top-level folders to load.

#include <QDialog>
#include <QStringList>

#include <vector>

class QPushButton;

namespace Import {

class TDirectory;
class TMarkTableView;
class TRootGroupModel;

class TRootGroupList : public QDialog {
    Q_OBJECT
public:
    // Caption and name title follow the source page; KeePass pages show the
    // number of entries of each folder.
    TRootGroupList(int page, QWidget* parent = nullptr);

    // One row per sub-folder of the root, each marked.
    void SetFolders(const TDirectory& root);
    QStringList SelectedNames() const;

    TMarkTableView* gridGroups = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    TRootGroupModel* FModel = nullptr;
    bool FShowCounts = false;
    QString FNameTitle;
};

} // namespace Import
