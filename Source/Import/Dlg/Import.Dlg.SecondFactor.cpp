#include "Import.Dlg.SecondFactor.h"

#include "VLX.Clients.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace Import {

namespace {

const QColor Accepted(50, 200, 50);
const QColor Rejected(235, 59, 59);

bool IsCode(const QString& text) {
    if (text.isEmpty() || text.size() > 6)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

void TPasteEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste) && OnPaste && OnPaste(QApplication::clipboard()->text())) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

TSecondFactorDialog::TSecondFactorDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("TWO-FACTOR AUTHENTICATION"));
    QFont digitFont(QStringLiteral("Segoe UI Semibold"), 20);
    digitFont.setBold(true);
    auto* digits = new QHBoxLayout;
    for (int box = 0; box < 6; ++box) {
        QLineEdit* edit = box == 0 ? new TPasteEdit(this) : new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edtDigit%1").arg(box + 1));
        edit->setMaxLength(1);
        edit->setAlignment(Qt::AlignCenter);
        edit->setFont(digitFont);
        edit->setFixedWidth(44);
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]")), edit));
        edit->setAutoFillBackground(true);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [this, box] { DigitEdited(box); });
        digits->addWidget(edit);
        edtDigits[std::size_t(box)] = edit;
    }
    static_cast<TPasteEdit*>(edtDigits[0])->OnPaste = [this](const QString& text) { return PasteCode(text); };
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 6);
    ProgressBar->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Enter 6-digit code from your authenticator application"), this));
    layout->addLayout(digits);
    layout->addWidget(ProgressBar);
    InitControls();
}

void TSecondFactorDialog::InitControls() {
    PaintBoxes(QColor());
    for (QLineEdit* edit : edtDigits) {
        edit->clear();
        edit->setPlaceholderText(QStringLiteral("."));
    }
    ProgressBar->setValue(0);
    edtDigits[0]->setFocus();
}

void TSecondFactorDialog::PaintBoxes(const QColor& colour) {
    for (QLineEdit* edit : edtDigits) {
        QPalette colours = palette();
        if (colour.isValid())
            colours.setColor(QPalette::Base, colour);
        edit->setPalette(colours);
        edit->repaint();
    }
}

void TSecondFactorDialog::Pause(int milliseconds) {
    QEventLoop wait;
    QTimer::singleShot(milliseconds, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

void TSecondFactorDialog::DigitEdited(int box) {
    if (edtDigits[std::size_t(box)]->text().size() != 1)
        return;
    if (box < 5) {
        ProgressBar->setValue(box + 1);
        edtDigits[std::size_t(box + 1)]->setFocus();
    } else {
        Check();
    }
}

void TSecondFactorDialog::Check() {
    ProgressBar->setValue(6);
    repaint();
    Pause(100);
    FSecondFactor.clear();
    for (QLineEdit* edit : edtDigits)
        FSecondFactor += edit->text();
    if (!FVlx || !OnCheckSecondFactor) {
        reject();
        return;
    }
    bool error = false;
    if (OnCheckSecondFactor(FVlx, FSecondFactor, QString(), error)) {
        PaintBoxes(Accepted);
        Pause(500);
        accept();
    } else if (error) {
        done(AbortResult);
    } else {
        PaintBoxes(Rejected);
        Pause(700);
    }
    InitControls();
}

bool TSecondFactorDialog::CheckSecondFactor(VLX::TVlxClient* client, const QString& code,
                                            const QString& totpKey, bool& error) {
    error = false;
    if (client->SecondFactor(code, totpKey))
        return true;
    error = !(client->ErrorCode() == 500 && client->ErrorKey() == QLatin1String("err.secondfactor.invalid"));
    return false;
}

bool TSecondFactorDialog::PasteCode(const QString& text) {
    if (!IsCode(text))
        return false;
    for (QLineEdit* edit : edtDigits)
        edit->clear();
    for (int box = 0; box < text.size(); ++box) {
        edtDigits[std::size_t(box)]->setText(text.mid(box, 1));
        DigitEdited(box);
    }
    return true;
}

void TSecondFactorDialog::done(int result) {
    if (result != QDialog::Accepted)
        FSecondFactor.clear();
    QDialog::done(result);
}

bool TSecondFactorDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() != Qt::NoModifier)
        return false;
    if (key->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (key->key() == Qt::Key_Backspace) {
        for (int box = 1; box < 6; ++box)
            if (watched == edtDigits[std::size_t(box)]) {
                ProgressBar->setValue(qMax(0, box - 1));
                edtDigits[std::size_t(box - 1)]->clear();
                edtDigits[std::size_t(box - 1)]->setFocus();
                return true;
            }
    }
    return false;
}

bool ShowSecondFactorDialog(QWidget* owner, VLX::TVlxClient* client, QString& code) {
    TSecondFactorDialog dialog(owner);
    dialog.SetVlx(client);
    dialog.OnCheckSecondFactor = &TSecondFactorDialog::CheckSecondFactor;
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (ok)
        code = dialog.SecondFactor();
    return ok;
}

} // namespace Import
