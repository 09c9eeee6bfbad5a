#include "Import.Dlg.SafeBox.h"

#include "Import.VLX.Bold.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Import {

TSafeBoxDialog::TSafeBoxDialog(bool groups, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Select Import Destination"));
    if (groups)
        setToolTip(QStringLiteral("Imports accounts to Vaultik"));
    edtTarget = new QLineEdit(this);
    edtTarget->setReadOnly(true);
    edtTarget->setToolTip(
        groups ? QStringLiteral("Select Safe Box Group - by clicking button at the end of field")
               : QStringLiteral("Select SafeBox - by clicking button at the end of field"));
    edtTarget->installEventFilter(this);
    btnList = new QPushButton(QStringLiteral("..."), this);
    btnList->setToolTip(groups ? QStringLiteral("Select Safe Box Group from list")
                               : QStringLiteral("Select Safe Box from list"));
    btnNext = new QPushButton(QStringLiteral("&Next"), this);
    MakeBold(btnNext);
    btnNext->setDefault(true);
    btnBack = new QPushButton(QStringLiteral("Back"), this);
    connect(btnList, &QPushButton::clicked, this, &TSafeBoxDialog::Choose);
    connect(btnNext, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnBack, &QPushButton::clicked, this, [this] { done(BackResult); });

    auto* row = new QHBoxLayout;
    row->addWidget(edtTarget, 1);
    row->addWidget(btnList);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnNext);
    buttons->addWidget(btnBack);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        groups ? QStringLiteral("Target Safe Box Group:") : QStringLiteral("Target Safe Box:"), this));
    layout->addLayout(row);
    layout->addLayout(buttons);
    setMinimumWidth(420);
    SetChoice({});
}

void TSafeBoxDialog::SetChoice(const TContainerChoice& choice) {
    FChoice = choice;
    edtTarget->setText(choice.Id > 0 ? choice.Name : QString());
    btnNext->setEnabled(choice.Id > 0);
}

void TSafeBoxDialog::Choose() {
    TContainerChoice choice;
    if (OnChoose && OnChoose(choice))
        SetChoice(choice);
}

bool TSafeBoxDialog::eventFilter(QObject* watched, QEvent* event) {
    // Any key in the field opens the list, as the field itself cannot be typed in.
    if (watched == edtTarget && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            break;
        default:
            Choose();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace Import
