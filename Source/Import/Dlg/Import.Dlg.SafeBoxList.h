#pragma once
// The server's Safe Boxes (or Safe Box Groups) to choose from; with none
// available the list says so and only "&New..." is left.

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

namespace Import {

class TSafeBoxList : public QDialog {
    Q_OBJECT
public:
    // "&New..." ends the dialog with this result.
    static constexpr int NewResult = 2;

    // empty: the "No ... available" form (the TNoBoxWin and TNoGroupWin windows).
    TSafeBoxList(bool groups, bool empty, QWidget* parent = nullptr);

    void SetNames(const QStringList& names, int selected);
    // -1 without a selection.
    int Selected() const;

    QListWidget* lbItems = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

} // namespace Import
