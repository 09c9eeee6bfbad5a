#pragma once
// Tags of the records that the server's tag repository does not hold.

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

namespace Import {

class TTagProblemDlg : public QDialog {
    Q_OBJECT
public:
    // mayCreate: the user has permission to add tags.
    TTagProblemDlg(bool mayCreate, const QStringList& tags, QWidget* parent = nullptr);

    QLabel* stInfo = nullptr;
    QListWidget* lbTags = nullptr;
    QPushButton* btnCopy = nullptr;
    QPushButton* btnContinue = nullptr;
    QPushButton* btnCancel = nullptr;
};

} // namespace Import
