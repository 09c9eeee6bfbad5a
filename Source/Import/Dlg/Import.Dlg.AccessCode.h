#pragma once
// Asks for the Vaultik access code.

#include <QDialog>

#include <cstdint>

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
    std::uint32_t KeyboardLayout() const;
    void SetKeyboardLayout(std::uint32_t value);
    // Empties the code box (forceAll wipes it), focuses it and disables Next.
    void Clear(bool forceAll);

    QLineEdit* edtVlxAccessCode = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnBack = nullptr;
    SignIn::TKeyboardIndicator* stKeybLang = nullptr;

private:
    bool FCancelButton = false;
};

} // namespace Import
