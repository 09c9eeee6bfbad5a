#pragma once
// The six-digit code of the user's authenticator, checked with the server as
// soon as the sixth digit is in.

#include <QDialog>
#include <QLineEdit>

#include <array>
#include <functional>

class QProgressBar;

namespace VLX {
class TVlxClient;
}

namespace Import {

// The first digit box: a pasted code of up to six digits fills the boxes.
class TPasteEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

    // Returns true when it took the text as a code.
    std::function<bool(const QString& text)> OnPaste;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Checks a code with the server; error is set when retyping cannot help.
using TCheckSecondFactorEvent =
    std::function<bool(VLX::TVlxClient* client, const QString& code, const QString& totpKey, bool& error)>;

class TSecondFactorDialog : public QDialog {
    Q_OBJECT
public:
    // The result when the server failed otherwise than with a wrong code.
    static constexpr int AbortResult = 3;

    explicit TSecondFactorDialog(QWidget* parent = nullptr);

    const QString& SecondFactor() const { return FSecondFactor; }
    VLX::TVlxClient* Vlx() const { return FVlx; }
    void SetVlx(VLX::TVlxClient* client) { FVlx = client; }
    TCheckSecondFactorEvent OnCheckSecondFactor;

    // The client's check: a wrong code may be retyped, anything else is an error.
    static bool CheckSecondFactor(VLX::TVlxClient* client, const QString& code, const QString& totpKey,
                                  bool& error);
    // Takes 1 to 6 digits as a code; false leaves the paste to the box.
    bool PasteCode(const QString& text);

    void done(int result) override;

    std::array<QLineEdit*, 6> edtDigits{};
    QProgressBar* ProgressBar = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InitControls();
    void DigitEdited(int box);
    void Check();
    void PaintBoxes(const QColor& colour);
    void Pause(int milliseconds);

    QString FSecondFactor;
    VLX::TVlxClient* FVlx = nullptr;
};

// Shows the dialog over the owner; true with the accepted code when it closed with OK.
bool ShowSecondFactorDialog(QWidget* owner, VLX::TVlxClient* client, QString& code);

} // namespace Import
