#pragma once
// A new Safe Box (with the group it belongs to) or a new Safe Box Group.

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace Import {

class TNewSafeBoxDialog : public QDialog {
    Q_OBJECT
public:
    // groupNames: " (Root)" first, then the groups (boxes only).
    TNewSafeBoxDialog(bool group, const QStringList& groupNames, QWidget* parent = nullptr);

    QString BoxName() const;
    bool PrivateBox() const;
    // Index into the group names; 0 is " (Root)".
    int GroupIndex() const;

    QLineEdit* edtName = nullptr;
    QRadioButton* rbPrivate = nullptr;
    QRadioButton* rbShared = nullptr;
    QComboBox* cbxGroup = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
};

} // namespace Import
