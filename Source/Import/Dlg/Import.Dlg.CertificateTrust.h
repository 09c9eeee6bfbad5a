#pragma once
// Shows a server certificate that did not verify and lets the user trust it,
// for this session or for good.

#include <QDialog>

class QPushButton;

namespace VLX {
struct TVlxCertificateInfo;
}

namespace Import {

class TCertificateTrustDialog : public QDialog {
    Q_OBJECT
public:
    enum TTrust { ctNone, ctOnce, ctAlways };

    TCertificateTrustDialog(const VLX::TVlxCertificateInfo& certificate, const QString& reason,
                            QWidget* parent = nullptr);

    TTrust Trust() const { return FTrust; }

    QPushButton* btnTrustOnce = nullptr;
    QPushButton* btnTrustAlways = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    TTrust FTrust = ctNone;
};

} // namespace Import
