#include "Import.Dlg.ImportStamp.h"

#include "Import.VLX.Bold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Import {

TImportStampDialog::TImportStampDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Import Stamp"));
    auto* info = new QLabel(
        QStringLiteral(
            "When importing, it is possible to save the import stamp in the note of each imported record. "
            "The stamp is used to identify and search for imported records.\n\nThe default content of "
            "the stamp is the importer version and timestamp. You can enter your own text instead.\n\nIf "
            "you do not want to save the import stamp to the records, clear the field."),
        this);
    info->setWordWrap(true);
    edtStamp = new QLineEdit(this);
    btnBack = new QPushButton(QStringLiteral("Back"), this);
    btnNext = new QPushButton(QStringLiteral("&Next"), this);
    MakeBold(btnNext);
    btnNext->setDefault(true);
    connect(btnBack, &QPushButton::clicked, this, [this] { done(BackResult); });
    connect(btnNext, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addWidget(new QLabel(QStringLiteral("Enter the Import Stamp:"), this));
    layout->addWidget(edtStamp);
    layout->addLayout(buttons);
    setMinimumWidth(480);
}

void TImportStampDialog::SetStamp(const QString& stamp) {
    edtStamp->setText(stamp);
}

QString TImportStampDialog::Stamp() const {
    return edtStamp->text().trimmed();
}

} // namespace Import
