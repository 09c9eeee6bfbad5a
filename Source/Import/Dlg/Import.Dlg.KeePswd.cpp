/*
 * Collects the master password and an optional key file for opening a KeePass database. It also
 * shows a notice on how the import proceeds and a hidden line for a refusal reason. The caller
 * reads MasterPassword and KeyFilename after accept. After a refused password, the caller can call
 * SetRejection and show the dialog again. Clear, which the destructor also runs, wipes the
 * password box and empties the key file.
 */
#include "Import.Dlg.KeePswd.h"

#include "Import.VLX.Bold.h"
#include "SignIn.WipeEdit.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace Import {

namespace {

// Written with CRLF pairs between paragraphs; the constructor turns them into single LF breaks
// before the label gets the text.
const char* const NoticeText =
    "Once you enter the KeePass password and confirm this dialog, importer will save the whole KeePass "
    "database into the computer's memory and start processing it.\r\n\r\nProgram always tries to map KeePass "
    "record and field types to Vaultik record and field types to achieve the best match.  But even then, "
    "there "
    "are still many situations when the algorithm needs your decision, which record/field type would fit "
    "best "
    "your needs.  Once this situation happens, program will invoke an interactive dialog \"Choose type of "
    "VLX "
    "object\" and will wait for your manual input.\r\n\r\nPlease note, Vaultik supports one file only per "
    "record "
    "(File type or keystore type for certificate/key). If a record in the KeePass database has multiple "
    "attachments, you have to choose which one imports to VLX";

} // namespace

TKeePswdDialog::TKeePswdDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Load KeePass"));
    setMinimumSize(600, 100);

    edtKeePassPswd = new QLineEdit(this);
    edtKeePassPswd->setEchoMode(QLineEdit::Password);
    edtKeyFile = new QLineEdit(this);
    edtKeyFile->setToolTip(QStringLiteral("Key file of the database, when it has one"));
    btnKeyFile = new QPushButton(QStringLiteral("..."), this);
    btnKeyFile->setToolTip(QStringLiteral("Select key file"));
    connect(btnKeyFile, &QPushButton::clicked, this, &TKeePswdDialog::ChooseKeyFile);

    stRejection = new QLabel(this);
    stRejection->setWordWrap(true);
    stRejection->setStyleSheet(QStringLiteral("color: #b00000"));
    // Hidden until SetRejection receives a non-empty reason; a hidden widget takes no room in the
    // grid.
    stRejection->hide();

    auto* notice = new QLabel(QStringLiteral("Notice:"), this);
    // MakeBold comes from the bold helper header; the caption stays a plain label otherwise.
    MakeBold(notice);
    auto* noticeText = new QLabel(
        QString::fromLatin1(NoticeText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
    noticeText->setWordWrap(true);

    btnOK = new QPushButton(QStringLiteral("O&K"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Master password:"), this), 0, 0);
    // The password box spans columns 1 and 2, so its right edge lines up with the "..." button in
    // the row below.
    grid->addWidget(edtKeePassPswd, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Key file (optional):"), this), 1, 0);
    grid->addWidget(edtKeyFile, 1, 1);
    grid->addWidget(btnKeyFile, 1, 2);
    // The refusal line sits under the key file row and spans the same two columns as the password
    // box.
    grid->addWidget(stRejection, 2, 1, 1, 2);
    // AlignTop keeps the "Notice:" caption level with the first line of the wrapped text beside
    // it.
    grid->addWidget(notice, 3, 0, Qt::AlignTop);
    grid->addWidget(noticeText, 3, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

TKeePswdDialog::~TKeePswdDialog() {
    // Running Clear here wipes the password box when the dialog is destroyed, even if the caller
    // never cleared it.
    Clear();
}

QString TKeePswdDialog::MasterPassword() const {
    // Not trimmed, unlike the key file name, so leading or trailing blanks stay part of the
    // password.
    return edtKeePassPswd->text();
}

QString TKeePswdDialog::KeyFilename() const {
    // Trimmed so blanks around a typed or pasted path are dropped; an empty result means no key
    // file.
    return edtKeyFile->text().trimmed();
}

void TKeePswdDialog::Clear() {
    SignIn::WipeEdit(edtKeePassPswd);
    edtKeyFile->clear();
    edtKeePassPswd->setFocus();
}

void TKeePswdDialog::SetRejection(const QString& reason) {
    stRejection->setText(reason);
    // An empty reason hides the label, so no blank row shows between the key file and the notice.
    stRejection->setVisible(!reason.isEmpty());
}

void TKeePswdDialog::ChooseKeyFile() {
    // The current key file text is the start path, so the picker opens at the last choice.
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Select key file"), KeyFilename());
    // A cancelled picker returns an empty string, which leaves the key file box unchanged.
    if (!file.isEmpty())
        edtKeyFile->setText(file);
}

} // namespace Import
