#include "Import.Dlg.TagProblem.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace Import {

TTagProblemDlg::TTagProblemDlg(bool mayCreate, const QStringList& tags, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Imported records contain non-existent tags"));
    const QString intro = QStringLiteral("Imported records contain new tags that do not exist in the tag "
                                         "repository.\n\n");
    stInfo = new QLabel(
        intro +
            (mayCreate
                 ? QStringLiteral("You HAVE permission to add new tags. Vaultik Importer adds the new tags "
                                  "listed below to the tag repository.")
                 : QStringLiteral("You do NOT have permission to create new tags. Vaultik Importer will "
                                  "NOT add the new tags listed below to the tag repository, and records "
                                  "containing these tags will NOT be imported into the selected Safe Box!")),
        this);
    stInfo->setWordWrap(true);
    lbTags = new QListWidget(this);
    lbTags->setToolTip(QStringLiteral("List of non-existent tags"));
    lbTags->addItems(tags);
    lbTags->setCurrentRow(tags.isEmpty() ? -1 : 0);
    btnCopy = new QPushButton(QStringLiteral("Copy list to Clipboard"), this);
    btnCopy->setToolTip(QStringLiteral("Copies the list of non-existent tags to the Clipboard"));
    btnContinue = new QPushButton(QStringLiteral("&Continue"), this);
    btnContinue->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(btnCopy, &QPushButton::clicked, this,
            [tags] { QApplication::clipboard()->setText(tags.join(QStringLiteral("\n"))); });
    connect(btnContinue, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCopy);
    buttons->addStretch();
    buttons->addWidget(btnContinue);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(stInfo);
    layout->addWidget(new QLabel(QStringLiteral("Non-existent Tags List"), this));
    layout->addWidget(lbTags, 1);
    layout->addLayout(buttons);
    resize(520, 400);
}

} // namespace Import
