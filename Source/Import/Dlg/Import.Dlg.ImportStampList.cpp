/*
 * Shows import stamp names for the user to pick one, plus a subclass that reuses the same window
 * to show a notice line instead of a list. The caller fills the list with SetStamps before showing
 * the dialog and reads Stamp once it is accepted. OK or a double click accepts the dialog, and
 * Cancel rejects it. The notice variant adds its own lines in its constructor and turns selection
 * off.
 */
#include "Import.Dlg.ImportStampList.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace Import {

TImportStampListDialog::TImportStampListDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Select Import Stamp from Vaultik"));
    lbStamps = new QListWidget(this);
    // With sorting on, the order of the names given to SetStamps does not matter, because the
    // widget orders them ascending by text.
    lbStamps->setSortingEnabled(true);
    btnOK = new QPushButton(QStringLiteral("O&K"), this);
    btnOK->setToolTip(QStringLiteral("Choose selected Import Stamp"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click accepts the dialog just as OK does.
    connect(lbStamps, &QListWidget::itemDoubleClicked, this, [this] {
        if (lbStamps->count() > 0)
            accept();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbStamps);
    layout->addLayout(buttons);
    setMinimumSize(420, 300);
}

void TImportStampListDialog::SetStamps(const QStringList& stamps) {
    // Clearing first makes a repeated call replace the earlier names instead of adding to them.
    lbStamps->clear();
    lbStamps->addItems(stamps);
    // Row 0 is the first name after sorting, so "b","a" leaves "a" selected; an empty list leaves
    // no current row.
    if (lbStamps->count() > 0)
        lbStamps->setCurrentRow(0);
}

QString TImportStampListDialog::Stamp() const {
    const QListWidgetItem* item = lbStamps->currentItem();
    // No current item gives an empty string.
    return item ? item->text() : QString();
}

TNoImportStampDialog::TNoImportStampDialog(QWidget* parent) : TImportStampListDialog(parent) {
    // Sorting is off so the lines keep the order given here: two empty lines, then the notice.
    lbStamps->setSortingEnabled(false);
    // The two empty lines push the notice down from the top of the list.
    lbStamps->addItems({QString(), QString(), QStringLiteral("   No Import Stamp available")});
    lbStamps->setStyleSheet(QStringLiteral("QListWidget { background: #d0d0d0; color: teal; }"));
    QFont font = lbStamps->font();
    // Integer arithmetic: a 9 point font becomes 13 points (27 / 2).
    font.setPointSize(font.pointSize() * 3 / 2);
    font.setBold(true);
    lbStamps->setFont(font);
    lbStamps->setSelectionMode(QAbstractItemView::NoSelection);
    btnOK->setFocus();
}

} // namespace Import
