#pragma once
// Where the two KeePass reader libraries are, and the server certificates the
// user trusted for good (listed so that one can be taken back).

#include "VLX.RESTsend.Tls.h"

#include <QDialog>

class QLineEdit;
class QSpinBox;
class QPushButton;
class QTreeWidget;

namespace Import {

class TSettings : public QDialog {
    Q_OBJECT
public:
    explicit TSettings(QWidget* parent = nullptr);

    // The paths the user chose; empty means the library found by default,
    // which the field shows greyed (SetDefaultPaths).
    void SetKeePass2ExePath(const QString& path);
    void SetKeePassLibPath(const QString& path);
    QString GetKeePass2ExePath() const;
    QString GetKeePassLibPath() const;
    void SetDefaultPaths(const QString& kdbxLibrary, const QString& kdbLibrary);

    // One row per address and fingerprint, sorted.
    void SetTrustedCertificates(const VLX::TVlxCertificatePins& pins);
    // What is left after removals.
    const VLX::TVlxCertificatePins& TrustedCertificates() const { return FPins; }

    // Connections that send records at once, from 1 to maximum.
    void SetConnections(int value, int maximum);
    int GetConnections() const;

    QLineEdit* edtKeePass2ExePath = nullptr;
    QLineEdit* edtKeePassLibPath = nullptr;
    QPushButton* btnKeePass2Exe = nullptr;
    QPushButton* btnKeePassLib = nullptr;
    QPushButton* btnResetKeePass2Exe = nullptr;
    QPushButton* btnResetKeePassLib = nullptr;
    QTreeWidget* tvCertificates = nullptr;
    QPushButton* btnRemoveCertificate = nullptr;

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
    void ListCertificates();
    void RemoveSelectedCertificate();

    TPathField FKdbx;
    TPathField FKdb;
    VLX::TVlxCertificatePins FPins;
};

} // namespace Import
