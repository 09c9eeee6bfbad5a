#pragma once
// The Import Stamp written into the notes of the imported records.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace Import {

class TImportStampDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int BackResult = 2;

    explicit TImportStampDialog(QWidget* parent = nullptr);

    void SetStamp(const QString& stamp);
    // Trimmed; empty means no stamp.
    QString Stamp() const;

    QLineEdit* edtStamp = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnNext = nullptr;
};

} // namespace Import
