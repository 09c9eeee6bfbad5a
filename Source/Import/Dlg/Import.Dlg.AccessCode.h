#pragma once
// Asks for the Vaultik access code.

#include <QDialog>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace SignIn {
class TKeyboardIndicator;
}

namespace Import {

class TAccessCodeDialog : public QDialog {
    Q_OBJECT
public:
    explicit TAccessCodeDialog(QWidget* parent = nullptr);
    ~TAccessCodeDialog() override;

    QString AccessCode() const;
    void SetAccessCode(const QString& value);
    // The second button reads "Cancel" instead of "Back".
    bool CancelButton() const { return FCancelButton; }
    void SetCancelButton(bool value);
    // Why the last code was refused (the server's words); empty hides the line.
    void SetRejection(const QString& reason);
    std::uint32_t KeyboardLayout() const;
    void SetKeyboardLayout(std::uint32_t value);
    // Empties the code box (forceAll wipes it), focuses it and disables Next.
    void Clear(bool forceAll);

    QLineEdit* edtVlxAccessCode = nullptr;
    QLabel* stRejection = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnBack = nullptr;
    SignIn::TKeyboardIndicator* stKeybLang = nullptr;

private:
    bool FCancelButton = false;
};

} // namespace Import
