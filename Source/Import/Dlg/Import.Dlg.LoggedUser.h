#pragma once
// Greets a user signed in by single sign-on, then closes itself after two
// seconds unless closed earlier.

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

namespace Import {

class TLoggedUserDialog : public QDialog {
    Q_OBJECT
public:
    explicit TLoggedUserDialog(QWidget* parent = nullptr);

    // A name shows "User <name> authenticated by Sentiq SSO", none the text without it.
    void SetUsername(const QString& name);

    QLabel* stInfo = nullptr;
    QPushButton* btnClose = nullptr;
    QTimer* Timer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace Import
