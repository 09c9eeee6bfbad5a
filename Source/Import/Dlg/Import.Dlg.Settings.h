#pragma once
// Where the two KeePass reader libraries are.

#include <QDialog>

class QLineEdit;
class QSpinBox;
class QPushButton;

namespace Import {

class TSettings : public QDialog {
    Q_OBJECT
public:
    explicit TSettings(QWidget* parent = nullptr);

    void SetKeePass2ExePath(const QString& path);
    void SetKeePassLibPath(const QString& path);
    QString GetKeePass2ExePath() const;
    QString GetKeePassLibPath() const;
    // Connections that send records at once, from 1 to maximum.
    void SetConnections(int value, int maximum);
    int GetConnections() const;

    QLineEdit* edtKeePass2ExePath = nullptr;
    QLineEdit* edtKeePassLibPath = nullptr;
    QPushButton* btnKeePass2Exe = nullptr;
    QPushButton* btnKeePassLib = nullptr;
    QSpinBox* spnConnections = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    struct TPathField {
        QLineEdit* Edit;
        QString StartFolder;
    };
    void SetPath(TPathField& field, const QString& path);
    void ChoosePath(TPathField& field, const QString& caption);

    TPathField FKdbx;
    TPathField FKdb;
};

} // namespace Import
