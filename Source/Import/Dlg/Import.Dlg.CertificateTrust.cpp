#include "Import.Dlg.CertificateTrust.h"

#include "VLX.RESTsend.VlxOpenSSL.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Import {

TCertificateTrustDialog::TCertificateTrustDialog(const VLX::TVlxCertificateInfo& certificate,
                                                 const QString& reason, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Untrusted server certificate"));
    auto* intro =
        new QLabel(QStringLiteral("The certificate of the server at %1 could not be verified (%2).\n"
                                  "Trust it only when you know that this is your Vaultik server's "
                                  "certificate, for example by comparing the fingerprint with the one "
                                  "your administrator gave you.")
                       .arg(certificate.Address, reason),
                   this);
    intro->setWordWrap(true);
    auto* details = new QFormLayout;
    const auto addRow = [&](const QString& label, const QString& value) {
        auto* text = new QLabel(value, this);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setWordWrap(true);
        details->addRow(label, text);
    };
    addRow(QStringLiteral("Subject:"), certificate.Subject);
    addRow(QStringLiteral("Issuer:"), certificate.Issuer);
    addRow(QStringLiteral("SHA-256 fingerprint:"), VLX::TVlxCertificateInfo::Fingerprint(certificate.Sha256));

    btnTrustOnce = new QPushButton(QStringLiteral("Trust &once"), this);
    btnTrustOnce->setToolTip(QStringLiteral("Accept the certificate until the program ends"));
    btnTrustAlways = new QPushButton(QStringLiteral("Trust &always"), this);
    btnTrustAlways->setToolTip(QStringLiteral("Accept the certificate at this address from now on"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setDefault(true);
    connect(btnTrustOnce, &QPushButton::clicked, this, [this] {
        FTrust = ctOnce;
        accept();
    });
    connect(btnTrustAlways, &QPushButton::clicked, this, [this] {
        FTrust = ctAlways;
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnTrustOnce);
    buttons->addWidget(btnTrustAlways);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(details);
    layout->addLayout(buttons);
    setMinimumWidth(520);
}

} // namespace Import
