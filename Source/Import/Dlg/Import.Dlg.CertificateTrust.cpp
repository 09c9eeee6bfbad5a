#include "Import.Dlg.CertificateTrust.h"

#include "VLX.RESTsend.Tls.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace Import {

TCertificateTrustDialog::TCertificateTrustDialog(const VLX::TVlxCertificateInfo& certificate, QWidget* parent)
    : QDialog(parent) {
    const bool changed = !certificate.TrustedBefore.isEmpty();
    const QString reason = certificate.Rejection.isEmpty()
                               ? QStringLiteral("The server certificate is not trusted")
                               : certificate.Rejection;
    QString intro;
    if (changed) {
        setWindowTitle(QStringLiteral("Server certificate changed"));
        intro =
            QStringLiteral("The certificate of the server at %1 is not the one you trusted there before.\n"
                           "%2.\n"
                           "A server may get a new certificate, but a changed certificate is also what "
                           "someone who intercepts the connection shows. Trust the new certificate only "
                           "when your administrator confirms the change and its fingerprint.")
                .arg(certificate.Address, reason);
    } else {
        setWindowTitle(QStringLiteral("Untrusted server certificate"));
        intro = QStringLiteral("The certificate of the server at %1 could not be verified.\n"
                               "%2.\n"
                               "Trust it only when you know that this is your Vaultik server's certificate, "
                               "for example by comparing the fingerprint with the one your administrator "
                               "gave you.")
                    .arg(certificate.Address, reason);
    }
    lblIntro = new QLabel(intro, this);
    lblIntro->setWordWrap(true);

    auto* details = new QFormLayout;
    const auto addRow = [&](const QString& label, const QString& value) {
        auto* text = new QLabel(value, this);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setWordWrap(true);
        details->addRow(label, text);
        return text;
    };
    addRow(QStringLiteral("Subject:"), certificate.Subject);
    addRow(QStringLiteral("Issuer:"), certificate.Issuer);
    if (changed) {
        QStringList before;
        for (const QByteArray& digest : certificate.TrustedBefore)
            before << VLX::TVlxCertificateInfo::Fingerprint(digest);
        lblTrustedBefore = addRow(QStringLiteral("Trusted before (SHA-256):"), before.join(u'\n'));
    }
    lblFingerprint =
        addRow(changed ? QStringLiteral("New SHA-256 fingerprint:") : QStringLiteral("SHA-256 fingerprint:"),
               VLX::TVlxCertificateInfo::Fingerprint(certificate.Sha256));

    btnTrustOnce =
        new QPushButton(changed ? QStringLiteral("Trust new &once") : QStringLiteral("Trust &once"), this);
    btnTrustOnce->setToolTip(QStringLiteral("Accept the certificate until the program ends"));
    btnTrustAlways = new QPushButton(
        changed ? QStringLiteral("Trust new &always") : QStringLiteral("Trust &always"), this);
    btnTrustAlways->setToolTip(QStringLiteral("Accept the certificate at this address from now on"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Enter means Cancel wherever the focus is: a trust button must be pressed on
    // purpose, so neither may become the default by taking the focus.
    btnTrustOnce->setAutoDefault(false);
    btnTrustAlways->setAutoDefault(false);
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
    layout->addWidget(lblIntro);
    layout->addLayout(details);
    layout->addLayout(buttons);
    setMinimumWidth(520);
    btnCancel->setFocus();
}

} // namespace Import
