/*
 * Collects the address, domain, user name and password for signing in to Vaultik. Every getter and
 * setter passes its text through TrimControls. Each change to a box recolours that box and enables
 * Connect only when address, user name and password are all non-empty; the domain is optional.
 * SetInThread makes the address read-only and shows a marker. showEvent then focuses the password,
 * otherwise the first empty box. The constructor runs Clear(false) and the destructor runs
 * Clear(true).
 */
#include "Import.Dlg.Login.h"

#include "SignIn.KeyboardLayout.h"
#include "SignIn.WipeEdit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Import {

// Walks inward from both ends past characters with code 0x20 or less: "\t host \r\n" gives "host",
// and text made only of such characters gives an empty string.
QString TrimControls(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

namespace {

// Builds one line edit with a tooltip and placeholder, shared by the four boxes of the login form.
QLineEdit* Edit(QWidget* parent, const QString& hint, const QString& prompt) {
    auto* edit = new QLineEdit(parent);
    edit->setToolTip(hint);
    edit->setPlaceholderText(prompt);
    edit->setAutoFillBackground(true);
    return edit;
}

} // namespace

TLoginDialog::TLoginDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Login to Vaultik"));
    setToolTip(QStringLiteral("Vaultik login data dialog"));
    edtVlxUrl = Edit(this, QStringLiteral("Enter the URL of Vaultik"), QStringLiteral("Vaultik Address"));
    edtVlxDomain = Edit(this, QStringLiteral("Enter Vaultik domain"),
                        QStringLiteral("Vaultik Domain (not AD, not Internet)"));
    edtVlxUsername = Edit(this, QStringLiteral("Enter Vaultik username"), QStringLiteral("Vaultik Username"));
    edtVlxPswd = Edit(this, QStringLiteral("Enter Vaultik password"), QStringLiteral("User Password"));
    edtVlxPswd->setEchoMode(QLineEdit::Password);
    stKeybLang = new SignIn::TKeyboardIndicator(this);
    // The U+00A7 sign marks a dialog in thread mode; it stays hidden until SetInThread(true).
    labInThread = new QLabel(QStringLiteral("\u00a7"), this);
    labInThread->hide();
    btnConnect = new QPushButton(QStringLiteral("&Connect"), this);
    btnConnect->setToolTip(QStringLiteral("Connects to Vaultik"));
    btnConnect->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(btnConnect, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Each box reports its own change, so only that box is recoloured, while Connect is checked
    // against all the required values.
    for (QLineEdit* edit : {edtVlxUrl, edtVlxDomain, edtVlxUsername, edtVlxPswd})
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { EditChanged(edit); });

    auto* grid = new QGridLayout;
    const QString labels[] = {QStringLiteral("Address:"), QStringLiteral("Domain:"),
                              QStringLiteral("Username:"), QStringLiteral("Password:")};
    QLineEdit* const edits[] = {edtVlxUrl, edtVlxDomain, edtVlxUsername, edtVlxPswd};
    // Rows 0 to 3 pair each label with the box at the same index in the two arrays.
    for (int row = 0; row < 4; ++row) {
        grid->addWidget(new QLabel(labels[row], this), row, 0);
        grid->addWidget(edits[row], row, 1);
    }
    // The keyboard layout indicator sits beside the password box, in row 3, column 2.
    grid->addWidget(stKeybLang, 3, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnConnect);
    buttons->addWidget(btnCancel);
    buttons->addWidget(labInThread, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setMinimumWidth(420);
    // Starts with Connect disabled and the cleared boxes coloured as empty; the password is
    // cleared plainly, not wiped.
    Clear(false);
}

TLoginDialog::~TLoginDialog() {
    // Clear(true) wipes the password box when the dialog is destroyed.
    Clear(true);
}

QString TLoginDialog::URL() const {
    return TrimControls(edtVlxUrl->text());
}
void TLoginDialog::SetURL(const QString& value) {
    edtVlxUrl->setText(TrimControls(value));
}
QString TLoginDialog::Domain() const {
    return TrimControls(edtVlxDomain->text());
}
void TLoginDialog::SetDomain(const QString& value) {
    edtVlxDomain->setText(TrimControls(value));
}
QString TLoginDialog::Username() const {
    return TrimControls(edtVlxUsername->text());
}
void TLoginDialog::SetUsername(const QString& value) {
    edtVlxUsername->setText(TrimControls(value));
}
QString TLoginDialog::Password() const {
    // The password is trimmed like the other values: " pass\t" reads as "pass".
    return TrimControls(edtVlxPswd->text());
}
void TLoginDialog::SetPassword(const QString& value) {
    edtVlxPswd->setText(TrimControls(value));
}

std::uint32_t TLoginDialog::KeyboardLayout() const {
    return stKeybLang->KeyboardLayout();
}

void TLoginDialog::SetKeyboardLayout(std::uint32_t value) {
    stKeybLang->SetKeyboardLayout(value);
}

void TLoginDialog::SetInThread(bool value) {
    FInThread = value;
    // In thread mode the address cannot be edited, but it stays visible.
    edtVlxUrl->setReadOnly(value);
    labInThread->setVisible(value);
    if (value)
        edtVlxPswd->setFocus();
}

void TLoginDialog::Clear(bool forceAll) {
    edtVlxDomain->clear();
    if (forceAll)
        SignIn::WipeEdit(edtVlxPswd);
    else
        edtVlxPswd->clear();
    edtVlxUrl->clear();
    // Recolouring directly is needed because clear() on a box that is already empty emits no
    // textChanged, so EditChanged would not run.
    for (QLineEdit* edit : {edtVlxUrl, edtVlxDomain, edtVlxUsername, edtVlxPswd})
        Recolour(edit);
    edtVlxDomain->setFocus();
    // Set here for the same reason: the address is now empty, so Connect must be off whatever the
    // user name holds.
    btnConnect->setEnabled(false);
}

void TLoginDialog::Recolour(QLineEdit* edit) {
    QPalette colours = edit->palette();
    // Empty boxes get the dialog's Light colour and filled ones its Base colour, marking what is
    // still missing.
    colours.setColor(QPalette::Base, edit->text().isEmpty() ? palette().color(QPalette::Light)
                                                            : palette().color(QPalette::Base));
    edit->setPalette(colours);
}

void TLoginDialog::EditChanged(QLineEdit* edit) {
    Recolour(edit);
    // Uses the trimmed getters, so a box holding only spaces counts as empty; the domain is not
    // required.
    btnConnect->setEnabled(!URL().isEmpty() && !Username().isEmpty() && !Password().isEmpty());
}

void TLoginDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // In thread mode the password gets focus even when other boxes are empty.
    if (FInThread) {
        edtVlxPswd->setFocus();
        return;
    }
    // Otherwise focus goes to the first empty box in the order address, domain, user name,
    // password; when all are filled, focus is left as it is.
    for (QLineEdit* edit : {edtVlxUrl, edtVlxDomain, edtVlxUsername, edtVlxPswd})
        if (edit->text().isEmpty()) {
            edit->setFocus();
            return;
        }
}

} // namespace Import
