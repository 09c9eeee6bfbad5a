#pragma once
// The last look at an import before it starts.

#include <QDialog>

class QLabel;
class QPushButton;

namespace Import {

struct TConfirmationTexts {
    QString NumberOfRecords;
    QString ImportMethod;
    QString Target;
    QString ImportStamp;
    QString Server;
};

class TConfirmationDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int BackResult = 2;

    explicit TConfirmationDialog(QWidget* parent = nullptr);

    void SetTexts(const TConfirmationTexts& texts);
    // The value of a row ("Number of records", "Import Method", "Target", "Import Stamp", "Server").
    QString Value(int row) const;

    QPushButton* btnBack = nullptr;
    QPushButton* btnImport = nullptr;

private:
    QLabel* FValues[5] = {};
};

} // namespace Import
