#pragma once
// Shows a server certificate that did not verify, with the reason it was
// refused, and lets the user trust it for this session or for good. A
// certificate that replaced one trusted before at the same address is shown as
// a change, with the old and the new fingerprints.

#include <QDialog>

class QLabel;
class QPushButton;

namespace VLX {
struct TVlxCertificateInfo;
}

namespace Import {

class TCertificateTrustDialog : public QDialog {
    Q_OBJECT
public:
    enum TTrust { ctNone, ctOnce, ctAlways };

    explicit TCertificateTrustDialog(const VLX::TVlxCertificateInfo& certificate, QWidget* parent = nullptr);

    TTrust Trust() const { return FTrust; }

    QLabel* lblIntro = nullptr;
    // The fingerprints trusted at this address before; empty at a first contact.
    QLabel* lblTrustedBefore = nullptr;
    QLabel* lblFingerprint = nullptr;
    QPushButton* btnTrustOnce = nullptr;
    QPushButton* btnTrustAlways = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    TTrust FTrust = ctNone;
};

} // namespace Import
