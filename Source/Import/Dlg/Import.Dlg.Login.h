#pragma once
// Address, domain, user name and password for signing in to Vaultik.

#include <QDialog>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace SignIn {
class TKeyboardIndicator;
}

namespace Import {

class TLoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit TLoginDialog(QWidget* parent = nullptr);
    ~TLoginDialog() override;

    // Reading and writing drop leading and trailing blanks and control characters.
    QString URL() const;
    void SetURL(const QString& value);
    QString Domain() const;
    void SetDomain(const QString& value);
    QString Username() const;
    void SetUsername(const QString& value);
    QString Password() const;
    void SetPassword(const QString& value);
    // Opened by the client's own request for a password: the address is fixed.
    bool InThread() const { return FInThread; }
    void SetInThread(bool value);
    std::uint32_t KeyboardLayout() const;
    void SetKeyboardLayout(std::uint32_t value);

    // Empties domain, password and address (the user name stays); forceAll wipes the password box.
    void Clear(bool forceAll);

    QLineEdit* edtVlxUrl = nullptr;
    QLineEdit* edtVlxDomain = nullptr;
    QLineEdit* edtVlxUsername = nullptr;
    QLineEdit* edtVlxPswd = nullptr;
    QPushButton* btnConnect = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* labInThread = nullptr;
    SignIn::TKeyboardIndicator* stKeybLang = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Recolour(QLineEdit* edit);
    void EditChanged(QLineEdit* edit);

    bool FInThread = false;
};

// Drops characters at or below U+0020 from both ends.
QString TrimControls(const QString& text);

} // namespace Import
