#include "Import.Dlg.Confirmation.h"

#include "Import.VLX.Bold.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Import {

TConfirmationDialog::TConfirmationDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Confirm"));
    auto* table = new QFrame(this);
    table->setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* grid = new QGridLayout(table);
    const QString names[] = {QStringLiteral("Number of records"), QStringLiteral("Import Method"),
                             QStringLiteral("Target"), QStringLiteral("Import Stamp"),
                             QStringLiteral("Server")};
    for (int row = 0; row < 5; ++row) {
        auto* name = new QLabel(names[row], table);
        // At least as wide as its longest name, which a fixed width cut.
        name->setMinimumWidth(110);
        FValues[row] = new QLabel(table);
        FValues[row]->setMinimumWidth(250);
        FValues[row]->setWordWrap(true);
        grid->addWidget(name, row, 0);
        grid->addWidget(FValues[row], row, 1);
    }
    btnBack = new QPushButton(QStringLiteral("Back"), this);
    btnImport = new QPushButton(QStringLiteral("&Import !"), this);
    MakeBold(btnImport);
    btnImport->setDefault(true);
    connect(btnBack, &QPushButton::clicked, this, [this] { done(BackResult); });
    connect(btnImport, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnBack);
    buttons->addWidget(btnImport);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addLayout(buttons);
}

void TConfirmationDialog::SetTexts(const TConfirmationTexts& texts) {
    FValues[0]->setText(texts.NumberOfRecords);
    FValues[1]->setText(texts.ImportMethod);
    FValues[2]->setText(texts.Target);
    FValues[3]->setText(texts.ImportStamp);
    FValues[4]->setText(texts.Server);
}

QString TConfirmationDialog::Value(int row) const {
    return FValues[row]->text();
}

} // namespace Import
