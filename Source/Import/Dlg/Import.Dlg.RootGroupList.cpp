#include "Import.Dlg.RootGroupList.h"

#include "Directory.h"
#include "Import.Dlg.RootGroupModel.h"
#include "Import.VLX.MarkTableView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Import {

namespace {

struct TPageTexts {
    const char* Caption;
    const char* NameTitle;
};

TPageTexts TextsOfPage(int page) {
    switch (page) {
    case 4:
        return {"Select Folders for Import", "Folder"};
    case 5:
        return {"Select Vaults for Import", "Vault"};
    case 6:
        return {"Select SafeBoxes for Import", "SafeBox/Group"};
    default:
        return {"Select Root Groups for Import", "Group"};
    }
}

} // namespace

TRootGroupList::TRootGroupList(int page, QWidget* parent)
    : QDialog(parent), FShowCounts(page >= 1 && page <= 3) {
    const TPageTexts texts = TextsOfPage(page);
    setWindowTitle(QString::fromLatin1(texts.Caption));
    FNameTitle = QString::fromLatin1(texts.NameTitle);
    resize(480, 360);

    FModel = new TRootGroupModel(this);
    gridGroups = new TMarkTableView(this);
    gridGroups->setModel(FModel);
    btnOK = new QPushButton(QStringLiteral("O&K"), this);
    btnOK->setToolTip(QStringLiteral("Confirm selected Root Group(-s)"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("NoE = number of entries"), this));
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gridGroups);
    layout->addLayout(buttons);
}

void TRootGroupList::SetFolders(const TDirectory& root) {
    std::vector<TRootGroupRow> rows;
    rows.reserve(root.SubDirCount());
    for (int i = 0; i < root.SubDirCount(); ++i) {
        const TDirectory* folder = root.SubDir(i);
        QString entries = QStringLiteral(" ... ");
        if (FShowCounts) {
            const int count = folder->NumOfEntries(false);
            entries = count > 0 ? u' ' + QString::number(count) : QString();
        }
        rows.push_back({folder->Name(), entries, true});
    }
    FModel->SetRows(std::move(rows), FNameTitle);
    gridGroups->resizeColumnsToContents();
}

QStringList TRootGroupList::SelectedNames() const {
    return FModel->MarkedNames();
}

} // namespace Import
