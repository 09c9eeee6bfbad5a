/*
 * One dialog creates either a Safe Box or a Safe Box Group, chosen by the group flag. The flag
 * sets the wording of the title, tooltips and type frame. Only a box gets a combo of groupNames.
 * The caller reads BoxName, PrivateBox and GroupIndex after accept. Save is enabled only while the
 * trimmed name is non-empty.
 */
#include "Import.Dlg.NewSafeBox.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace Import {

TNewSafeBoxDialog::TNewSafeBoxDialog(bool group, const QStringList& groupNames, QWidget* parent)
    : QDialog(parent) {
    // For example, group true gives the title "New Safe Box Group".
    const QString kind = group ? QStringLiteral("Safe Box Group") : QStringLiteral("Safe Box");
    setWindowTitle(QStringLiteral("New ") + kind);
    edtName = new QLineEdit(this);
    edtName->setToolTip(QStringLiteral("Enter the name of ") + kind);
    auto* nameLabel = new QLabel(QStringLiteral("&Name"), this);
    nameLabel->setBuddy(edtName);
    // The spaces pad the frame title, giving " Safe Box type ".
    auto* typeBox = new QGroupBox(u' ' + kind + QStringLiteral(" type "), this);
    typeBox->setToolTip(QStringLiteral("Choose a type of ") + kind);
    rbPrivate = new QRadioButton(QStringLiteral("private"), typeBox);
    rbShared = new QRadioButton(QStringLiteral("shared"), typeBox);
    // Shared is preset, so PrivateBox is true only when the user picks private.
    rbShared->setChecked(true);
    auto* typeLayout = new QHBoxLayout(typeBox);
    typeLayout->addWidget(rbPrivate);
    typeLayout->addWidget(rbShared);
    btnSave = new QPushButton(QStringLiteral("&Save"), this);
    btnSave->setToolTip(QStringLiteral("Save the ") + kind);
    btnSave->setDefault(true);
    // Off until a name is typed; the textChanged handler keeps it in step with BoxName, so a name
    // of spaces alone leaves it off.
    btnSave->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(btnSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(edtName, &QLineEdit::textChanged, this, [this] { btnSave->setEnabled(!BoxName().isEmpty()); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nameLabel);
    layout->addWidget(edtName);
    layout->addWidget(typeBox);
    // Only a box gets the group combo; for a group cbxGroup stays null, which GroupIndex checks.
    if (!group) {
        cbxGroup = new QComboBox(this);
        cbxGroup->setToolTip(QStringLiteral("Select a Safe Box Group into which new Safe Box will create."));
        cbxGroup->addItems(groupNames);
        // With an empty groupNames there is no row 0, the current index stays -1, and GroupIndex
        // returns -1.
        cbxGroup->setCurrentIndex(0);
        auto* groupLabel = new QLabel(QStringLiteral("Belongs to Safe Box &Group"), this);
        groupLabel->setBuddy(cbxGroup);
        layout->addWidget(groupLabel);
        layout->addWidget(cbxGroup);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    setMinimumWidth(360);
}

QString TNewSafeBoxDialog::BoxName() const {
    return edtName->text().trimmed();
}

bool TNewSafeBoxDialog::PrivateBox() const {
    return rbPrivate->isChecked();
}

int TNewSafeBoxDialog::GroupIndex() const {
    // A group dialog has no combo and reports 0.
    return cbxGroup ? cbxGroup->currentIndex() : 0;
}

} // namespace Import
