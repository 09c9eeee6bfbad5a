#pragma once
// Choosing one of the Import Stamps found on the server, and the notice that
// there is none.

#include <QDialog>

class QListWidget;
class QPushButton;

namespace Import {

class TImportStampListDialog : public QDialog {
    Q_OBJECT
public:
    explicit TImportStampListDialog(QWidget* parent = nullptr);

    // Sorted; the first line is selected.
    void SetStamps(const QStringList& stamps);
    // The selected line; empty when none is.
    QString Stamp() const;

    QListWidget* lbStamps = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

// The same window with one grey notice in place of the list.
class TNoImportStampDialog : public TImportStampListDialog {
    Q_OBJECT
public:
    explicit TNoImportStampDialog(QWidget* parent = nullptr);
};

} // namespace Import
