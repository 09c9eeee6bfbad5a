#include "Import.Dlg.AccessCode.h"

#include "Import.Dlg.Login.h"
#include "Import.VLX.Bold.h"
#include "SignIn.KeyboardLayout.h"
#include "SignIn.WipeEdit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Import {

TAccessCodeDialog::TAccessCodeDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Enter the Access Code"));
    setToolTip(QStringLiteral("Imports accounts to Vaultik"));
    edtVlxAccessCode = new QLineEdit(this);
    edtVlxAccessCode->setEchoMode(QLineEdit::Password);
    edtVlxAccessCode->setToolTip(QStringLiteral("Enter Vaultik access code"));
    stKeybLang = new SignIn::TKeyboardIndicator(this);
    stRejection = new QLabel(this);
    stRejection->setWordWrap(true);
    stRejection->setStyleSheet(QStringLiteral("color: #b00000"));
    stRejection->hide();
    btnNext = new QPushButton(QStringLiteral("&Next"), this);
    MakeBold(btnNext);
    btnNext->setDefault(true);
    btnBack = new QPushButton(QStringLiteral("Back"), this);
    connect(btnNext, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(edtVlxAccessCode, &QLineEdit::textChanged, this,
            [this](const QString& text) { btnNext->setEnabled(!text.isEmpty()); });

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("VLX access code:"), this));
    row->addWidget(edtVlxAccessCode, 1);
    row->addWidget(stKeybLang);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnNext);
    buttons->addWidget(btnBack);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(stRejection);
    layout->addLayout(buttons);
    setMinimumWidth(380);
    Clear(false);
}

TAccessCodeDialog::~TAccessCodeDialog() {
    Clear(true);
}

QString TAccessCodeDialog::AccessCode() const {
    return TrimControls(edtVlxAccessCode->text());
}

void TAccessCodeDialog::SetAccessCode(const QString& value) {
    edtVlxAccessCode->setText(TrimControls(value));
}

void TAccessCodeDialog::SetCancelButton(bool value) {
    FCancelButton = value;
    btnBack->setText(value ? QStringLiteral("Cancel") : QStringLiteral("Back"));
}

void TAccessCodeDialog::SetRejection(const QString& reason) {
    stRejection->setText(reason);
    stRejection->setVisible(!reason.isEmpty());
}

std::uint32_t TAccessCodeDialog::KeyboardLayout() const {
    return stKeybLang->KeyboardLayout();
}

void TAccessCodeDialog::SetKeyboardLayout(std::uint32_t value) {
    stKeybLang->SetKeyboardLayout(value);
}

void TAccessCodeDialog::Clear(bool forceAll) {
    if (forceAll)
        SignIn::WipeEdit(edtVlxAccessCode);
    else
        edtVlxAccessCode->clear();
    edtVlxAccessCode->setFocus();
    btnNext->setEnabled(false);
}

} // namespace Import
