#include "Import.Dlg.Settings.h"

#include "VLX.ProgramInfo.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace Import {

namespace {

const QString LibraryFilter = QStringLiteral("Libraries (*.so)");

QPushButton* FileButton(QWidget* parent, const QString& hint) {
    auto* button = new QPushButton(QStringLiteral("..."), parent);
    button->setToolTip(hint);
    return button;
}

QPushButton* ResetButton(QWidget* parent) {
    auto* button = new QPushButton(QStringLiteral("Default"), parent);
    button->setToolTip(QStringLiteral("Use the library found next to the program"));
    return button;
}

QLineEdit* PathEdit(QWidget* parent, const QString& hint) {
    auto* edit = new QLineEdit(parent);
    edit->setToolTip(hint);
    edit->setMinimumWidth(420);
    return edit;
}

QGroupBox* PathPanel(QWidget* parent, const QString& help, const QString& label, QLineEdit* edit,
                     QPushButton* button, QPushButton* reset) {
    auto* panel = new QGroupBox(parent);
    auto* grid = new QGridLayout(panel);
    grid->addWidget(new QLabel(help, panel), 0, 0, 1, 4);
    grid->addWidget(new QLabel(label, panel), 1, 0);
    grid->addWidget(edit, 1, 1);
    grid->addWidget(button, 1, 2);
    grid->addWidget(reset, 1, 3);
    return panel;
}

} // namespace

TSettings::TSettings(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Settings"));
    edtKeePass2ExePath = PathEdit(this, QStringLiteral("Enter path to libkdbx.so"));
    edtKeePassLibPath = PathEdit(this, QStringLiteral("Enter path to libkeepass1.so"));
    btnKeePass2Exe = FileButton(this, QStringLiteral("Open libkdbx.so"));
    btnKeePassLib = FileButton(this, QStringLiteral("Open libkeepass1.so"));
    FKdbx = {edtKeePass2ExePath, QStringLiteral("/")};
    FKdb = {edtKeePassLibPath, QStringLiteral("/")};
    connect(btnKeePass2Exe, &QPushButton::clicked, this,
            [this] { ChoosePath(FKdbx, QStringLiteral("Open libkdbx.so")); });
    connect(btnKeePassLib, &QPushButton::clicked, this,
            [this] { ChoosePath(FKdb, QStringLiteral("Open libkeepass1.so")); });
    btnResetKeePass2Exe = ResetButton(this);
    btnResetKeePassLib = ResetButton(this);
    connect(btnResetKeePass2Exe, &QPushButton::clicked, this, [this] { SetPath(FKdbx, QString()); });
    connect(btnResetKeePassLib, &QPushButton::clicked, this, [this] { SetPath(FKdb, QString()); });

    auto* certificates = new QGroupBox(QStringLiteral("Server certificates trusted always"), this);
    tvCertificates = new QTreeWidget(certificates);
    tvCertificates->setHeaderLabels({QStringLiteral("Server"), QStringLiteral("SHA-256 fingerprint")});
    tvCertificates->setRootIsDecorated(false);
    tvCertificates->setMinimumHeight(100);
    btnRemoveCertificate = new QPushButton(QStringLiteral("&Remove"), certificates);
    btnRemoveCertificate->setToolTip(QStringLiteral("Trust this certificate no longer"));
    btnRemoveCertificate->setEnabled(false);
    connect(tvCertificates, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { btnRemoveCertificate->setEnabled(item != nullptr); });
    connect(btnRemoveCertificate, &QPushButton::clicked, this, &TSettings::RemoveSelectedCertificate);
    auto* certificateLayout = new QHBoxLayout(certificates);
    certificateLayout->addWidget(tvCertificates);
    certificateLayout->addWidget(btnRemoveCertificate, 0, Qt::AlignTop);

    spnConnections = new QSpinBox(this);
    spnConnections->setToolTip(
        QStringLiteral("How many records are sent to the server at once; 1 sends one after the other"));
    auto* connections = new QGroupBox(this);
    auto* connectionsGrid = new QGridLayout(connections);
    connectionsGrid->addWidget(new QLabel(QStringLiteral("Connections to the server:"), connections), 0, 0);
    connectionsGrid->addWidget(spnConnections, 0, 1);
    connectionsGrid->setColumnStretch(2, 1);

    btnSave = new QPushButton(QStringLiteral("&Save"), this);
    btnSave->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(btnSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* version = new QLabel(VLX::ProgramVersionText(3), this);
    QFont small = version->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    version->setFont(small);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(version, 0, Qt::AlignBottom);
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PathPanel(
        this,
        QStringLiteral("If the Importer loads records from the KDBX file created with KeePass "
                       "version 2 into the grid, it requires\nlibkdbx.so for proper "
                       "operation."),
        QStringLiteral("libkdbx.so path:"), edtKeePass2ExePath, btnKeePass2Exe, btnResetKeePass2Exe));
    layout->addWidget(PathPanel(
        this,
        QStringLiteral("If the Importer loads records from the KDB file created by KeePass "
                       "version 1 to the grid, it needs\nlibkeepass1.so for proper "
                       "operation."),
        QStringLiteral("libkeepass1.so path:"), edtKeePassLibPath, btnKeePassLib, btnResetKeePassLib));
    layout->addWidget(certificates);
    layout->addWidget(connections);
    layout->addLayout(buttons);
}

void TSettings::SetPath(TPathField& field, const QString& path) {
    const QString trimmed = path.trimmed();
    field.Edit->setText(trimmed);
    field.StartFolder = trimmed.isEmpty() ? QStringLiteral("/") : QFileInfo(trimmed).absolutePath();
}

void TSettings::ChoosePath(TPathField& field, const QString& caption) {
    const QString file = QFileDialog::getOpenFileName(this, caption, field.StartFolder, LibraryFilter);
    if (!file.isEmpty())
        SetPath(field, file);
}

void TSettings::SetKeePass2ExePath(const QString& path) {
    SetPath(FKdbx, path);
}

void TSettings::SetKeePassLibPath(const QString& path) {
    SetPath(FKdb, path);
}

void TSettings::SetDefaultPaths(const QString& kdbxLibrary, const QString& kdbLibrary) {
    const auto show = [](QLineEdit* edit, const QString& path) {
        edit->setPlaceholderText(path.isEmpty() ? QStringLiteral("(not found)") : path);
    };
    show(edtKeePass2ExePath, kdbxLibrary);
    show(edtKeePassLibPath, kdbLibrary);
}

void TSettings::SetTrustedCertificates(const VLX::TVlxCertificatePins& pins) {
    FPins = pins;
    ListCertificates();
}

void TSettings::ListCertificates() {
    tvCertificates->clear();
    QList<QStringList> rows;
    for (auto it = FPins.cbegin(); it != FPins.cend(); ++it)
        for (const QByteArray& digest : it.value())
            rows.append({it.key(), VLX::TVlxCertificateInfo::Fingerprint(digest)});
    std::sort(rows.begin(), rows.end());
    for (const QStringList& row : rows)
        new QTreeWidgetItem(tvCertificates, row);
    tvCertificates->resizeColumnToContents(0);
    btnRemoveCertificate->setEnabled(tvCertificates->currentItem() != nullptr);
}

void TSettings::RemoveSelectedCertificate() {
    const QTreeWidgetItem* item = tvCertificates->currentItem();
    if (!item)
        return;
    const QString address = item->text(0);
    auto pins = FPins.find(address);
    if (pins == FPins.end())
        return;
    pins->removeIf([&](const QByteArray& digest) {
        return VLX::TVlxCertificateInfo::Fingerprint(digest) == item->text(1);
    });
    if (pins->isEmpty())
        FPins.erase(pins);
    ListCertificates();
}

QString TSettings::GetKeePass2ExePath() const {
    return edtKeePass2ExePath->text().trimmed();
}

QString TSettings::GetKeePassLibPath() const {
    return edtKeePassLibPath->text().trimmed();
}

void TSettings::SetConnections(int value, int maximum) {
    spnConnections->setRange(1, maximum);
    spnConnections->setValue(value);
}

int TSettings::GetConnections() const {
    return spnConnections->value();
}

} // namespace Import
