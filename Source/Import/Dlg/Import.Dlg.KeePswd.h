#pragma once
// Asks for the master password (and, when the database needs one, the key
// file) of a KeePass database.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Import {

class TKeePswdDialog : public QDialog {
    Q_OBJECT
public:
    explicit TKeePswdDialog(QWidget* parent = nullptr);
    ~TKeePswdDialog() override;

    QString MasterPassword() const;
    QString KeyFilename() const;
    // Wipes the password, empties the key file and focuses the password box.
    void Clear();
    // Why the last password was refused; empty hides the line.
    void SetRejection(const QString& reason);

    QLineEdit* edtKeePassPswd = nullptr;
    QLineEdit* edtKeyFile = nullptr;
    QPushButton* btnKeyFile = nullptr;
    QLabel* stRejection = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void ChooseKeyFile();
};

} // namespace Import
