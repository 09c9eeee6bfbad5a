// The logged-user dialog: the product mark, who signed in, and a Close button.

#include "Import.Dlg.LoggedUser.h"

#include "Sentiq.Classes.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace Import {

namespace {

constexpr int CloseAfterMs = 2000;

// The product's name as its mark, drawn in text: the program ships no picture.
QLabel* MakeLogo(QWidget* parent) {
    auto* logo = new QLabel(QStringLiteral("VAULTIK"), parent);
    QFont font = logo->font();
    font.setPointSize(font.pointSize() * 2);
    font.setBold(true);
    font.setLetterSpacing(QFont::PercentageSpacing, 130);
    logo->setFont(font);
    logo->setAlignment(Qt::AlignCenter);
    logo->setStyleSheet(QStringLiteral("color: white; background-color: #2f5f8f; padding: 10px;"));
    return logo;
}

} // namespace

TLoggedUserDialog::TLoggedUserDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("Sentiq SSO"));
    stInfo = new QLabel(this);
    stInfo->setAlignment(Qt::AlignCenter);
    // The name comes from a certificate: shown as it is, never as markup.
    stInfo->setTextFormat(Qt::PlainText);
    stInfo->setWordWrap(true);
    QFont font = stInfo->font();
    font.setPointSize(font.pointSize() + 4);
    font.setBold(true);
    stInfo->setFont(font);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setDefault(true);
    // Escape closes a dialog through reject, the same close result as the button.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    Timer = new QTimer(this);
    Timer->setSingleShot(true);
    Timer->setInterval(CloseAfterMs);
    connect(Timer, &QTimer::timeout, this, [this] {
        Timer->stop();
        reject();
    });

    // Without a caption the frame marks the dialog's edge.
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(MakeLogo(frame));
    inner->addSpacing(12);
    inner->addWidget(stInfo);
    inner->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClose);
    buttons->addStretch();
    inner->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    setMinimumWidth(420);
    SetUsername(QString());
}

void TLoggedUserDialog::SetUsername(const QString& name) {
    stInfo->setText(Sentiq::SentiqGreeting(name));
}

void TLoggedUserDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Shown modally it is the active window; the timer counts from then.
    Timer->start();
}

} // namespace Import
