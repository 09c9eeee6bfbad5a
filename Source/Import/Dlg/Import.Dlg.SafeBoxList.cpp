#include "Import.Dlg.SafeBoxList.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace Import {

TSafeBoxList::TSafeBoxList(bool groups, bool empty, QWidget* parent) : QDialog(parent) {
    setWindowTitle(groups ? QStringLiteral("Select Safe Box Group") : QStringLiteral("Select Safe Box"));
    lbItems = new QListWidget(this);
    btnNew = new QPushButton(QStringLiteral("&New..."), this);
    btnNew->setToolTip(groups ? QStringLiteral("Create new Safe Box Group")
                              : QStringLiteral("Create new Safe Box"));
    btnOK = new QPushButton(QStringLiteral("O&K"), this);
    btnOK->setToolTip(groups ? QStringLiteral("Choose selected Safe Box Group")
                             : QStringLiteral("Choose selected Safe Box"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(btnNew, &QPushButton::clicked, this, [this] { done(NewResult); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lbItems, &QListWidget::itemDoubleClicked, this, [this] {
        if (lbItems->count() > 0 && lbItems->isEnabled())
            accept();
    });
    if (empty) {
        lbItems->addItems(groups ? QStringList{QString(), QStringLiteral("   No Safe Box Group "),
                                               QStringLiteral("          available")}
                                 : QStringList{QString(), QStringLiteral("   No Safe Box available")});
        lbItems->setEnabled(false);
        btnOK->setEnabled(false);
        btnNew->setDefault(true);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnNew);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbItems, 1);
    layout->addLayout(buttons);
    resize(380, 320);
}

void TSafeBoxList::SetNames(const QStringList& names, int selected) {
    lbItems->clear();
    lbItems->addItems(names);
    lbItems->setCurrentRow(names.isEmpty() ? -1 : qBound(0, selected, int(names.size()) - 1));
}

int TSafeBoxList::Selected() const {
    return lbItems->isEnabled() ? lbItems->currentRow() : -1;
}

} // namespace Import
