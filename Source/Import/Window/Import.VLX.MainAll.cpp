/*
 * Builds the importer's main window and runs its general behaviour: the controls and dialogs, the
 * TLS check, the button states, the address test and closing. The constructor takes the config
 * paths from the options or from the running program. It creates the client, the single sign-on
 * client, the questions object and the session, and ties the session to the client's callbacks.
 * UpdateButtons derives the enabled states from the address, the file fields and the loader, and
 * SetLongTimeTask locks the window while a long task runs. Settings are read on the first show and
 * written on close, which a running task or a refused failed save prevents.
 */
#include "Import.VLX.MainAll.h"

#include "CommonLoader.h"
#include "Import.Dlg.ExportingStatus.h"
#include "Import.Dlg.KPLoading.h"
#include "Import.Dlg.KeePswd.h"
#include "Import.Dlg.LoggedUser.h"
#include "Import.Dlg.Login.h"
#include "Import.Dlg.ReportWin.h"
#include "Import.Dlg.Settings.h"
#include "Import.Session.h"
#include "Import.VLX.Application.h"
#include "Import.VLX.Bold.h"
#include "Import.VLX.MainSettings.h"
#include "Import.VLX.PreviewGrid.h"
#include "Import.VLX.PreviewModel.h"
#include "Import.VLX.Questions.h"
#include "Import.VLX.WaitCursor.h"
#include "Oxa.CryptoLib.h"
#include "Oxa.Wipe.h"
#include "Sentiq.API.h"
#include "Sentiq.Classes.h"
#include "VLX.Clients.h"
#include "VLX.ProgramInfo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

namespace Import {

namespace {

// In milliseconds; used for the session's client and for the client that Test builds.
constexpr int ConnectionTimeoutMs = 2000;
const QColor WindowColour(228, 238, 214);

} // namespace

// FLoader starts as an empty loader, so UpdateButtons and the grid have one to query before any
// file is read.
TMainImportWin5::TMainImportWin5(const TMainWindowOptions& options, QWidget* parent)
    : QWidget(parent), FLoader(std::make_unique<TCommonLoader>(QString())),
      FClient(std::make_unique<VLX::TVlxClient>()) {
    const QFileInfo program(QCoreApplication::applicationFilePath());
    // The default folder ends with '/', so SaveSettings can join FExePureName to it directly.
    FExeDir = options.ExeDir.isEmpty() ? program.absolutePath() + u'/' : options.ExeDir;
    FExePureName = options.ExePureName.isEmpty() ? program.completeBaseName() : options.ExePureName;
    const QString configRoot = options.ConfigRoot.isEmpty()
                                   ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                   : options.ConfigRoot;
    const TSettingsFiles files = TSettingsFiles::For(configRoot, FExeDir, FExePureName);
    FUserCfgPath = files.UserPath;
    FUserCfgFilename = files.UserFilename;
    FMainCfgFilename = files.MainFilename;
    FClient->SetConnectionTimeout(ConnectionTimeoutMs);
    // The sign-on client finds its API through location files under the same config root.
    FSentiqClient = std::make_unique<Sentiq::TSentiq>(
        true, Sentiq::LocateSentiqApi(Sentiq::SentiqApiLocationFiles(configRoot)));

    // FForceCheckSSL starts true, so the TLS check runs here; CheckSSL clears it only on success.
    if (FForceCheckSSL)
        CheckSSL();
    QPalette colours = palette();
    colours.setColor(QPalette::Window, WindowColour);
    setPalette(colours);
    setAutoFillBackground(true);
    // Every window names itself: a display name would be appended to each title
    // ("Confirm - VlxImporter"), doubling the main one and cutting dialog titles.
    QApplication::setApplicationDisplayName(QStringLiteral(""));
    setWindowTitle(QStringLiteral("Vaultik-5 Importer ") + VLX::ProgramVersionText(2));
    // The controls exist only after this call, so SetLongTimeTask and the page choice below must
    // follow it.
    BuildWindow();

    KeePswdDialog = new TKeePswdDialog(this);
    XmlLoadingStatus = new TXmlLoadingStatus(this);
    SettingsDialog = new TSettings(this);
    LoginDialog = new TLoginDialog(this);
    ExportingStatus = new TExportingStatus(this);
    // The window stays out of reach while records are sent; Abort is the way out.
    ExportingStatus->setWindowModality(Qt::ApplicationModal);
    ReportWin = new TReportWin(this);
    LoggedUserDialog = new TLoggedUserDialog(this);
    FQuestions = std::make_unique<TWindowQuestions>(*this);
    // The session asks its questions through FQuestions, which is therefore created first.
    FSession = std::make_unique<TImportSession>(*FQuestions);
    FSession->SetSentiq(FSentiqClient.get());
    FSession->BindClientCallbacks(*FClient);
    // Puts the controls into the idle state; this also runs UpdateButtons.
    SetLongTimeTask(false);
    panPleaseWait->hide();
    // Starts on the CSV page; ReadSettings restores the saved page on the first show.
    SourcePages->setCurrentIndex(spCsv);
    SourcePages->setFocus();
}

// The user name is wiped from memory when the window is destroyed.
TMainImportWin5::~TMainImportWin5() {
    Oxa::WipeString(FSignInState.Username);
}

void TMainImportWin5::BuildWindow() {
    resize(900, 640);
    gbPreview = new QGroupBox(QStringLiteral(" Import preview "), this);
    FPreview = new TPreviewModel(this);
    gridAccounts = new TPreviewGrid(gbPreview);
    gridAccounts->setModel(FPreview);
    // Each change of marks refreshes the buttons, so Import follows the marked count.
    connect(FPreview, &TPreviewModel::MarksChanged, this, &TMainImportWin5::UpdateButtons);
    auto* previewLayout = new QVBoxLayout(gbPreview);
    previewLayout->addWidget(gridAccounts);

    // BuildPages creates SourcePages and the page controls, so it must run before the layout adds
    // them.
    BuildPages();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildAddressPanel());
    layout->addWidget(SourcePages);
    // Stretch 1: the preview takes the window's extra height.
    layout->addWidget(gbPreview, 1);
    layout->addWidget(BuildBottomButtons());
}

QWidget* TMainImportWin5::BuildAddressPanel() {
    auto* panel = new QWidget(this);
    edtVlxUrl = new QLineEdit(panel);
    edtVlxUrl->setToolTip(QStringLiteral("Enter the network address of Vaultik"));
    edtVlxUrl->setPlaceholderText(QStringLiteral(
        "Enter network address (eg. https://vaultik.example.com:8843 or https://192.168.1.10:8843)"));
    btnTest = new QPushButton(QStringLiteral("&Test"), panel);
    btnTest->setToolTip(QStringLiteral("Tests if a Vaultik exists at the specified address"));
    connect(edtVlxUrl, &QLineEdit::textChanged, this, &TMainImportWin5::UpdateButtons);
    // Another address is another server: the next import signs in there.
    connect(edtVlxUrl, &QLineEdit::textChanged, this, [this] {
        // The check is needed because this connection is made in BuildWindow, before the
        // constructor creates the session.
        if (FSession)
            FSession->SignOutIfMoved(*FClient);
    });
    connect(btnTest, &QPushButton::clicked, this, &TMainImportWin5::TestAddress);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("VLX Address:"), panel));
    layout->addWidget(edtVlxUrl, 1);
    layout->addWidget(btnTest);
    return panel;
}

QWidget* TMainImportWin5::BuildBottomButtons() {
    auto* panel = new QWidget(this);
    btnSettings = new QPushButton(QStringLiteral("&Settings..."), panel);
    btnSettings->setToolTip(QStringLiteral("Set KeePass modules paths"));
    btnImport = new QPushButton(QStringLiteral("&Import"), panel);
    MakeBold(btnImport);
    btnImport->setToolTip(QStringLiteral("Import records to Vaultik"));
    // Stays disabled until UpdateButtons finds an address and marked records.
    btnImport->setEnabled(false);
    btnClose = new QPushButton(QStringLiteral("&Close"), panel);
    btnClose->setToolTip(QStringLiteral("Close application"));
    connect(btnSettings, &QPushButton::clicked, this, &TMainImportWin5::ShowSettingsDialog);
    connect(btnImport, &QPushButton::clicked, this, &TMainImportWin5::ImportClicked);
    connect(btnClose, &QPushButton::clicked, this, &TMainImportWin5::CloseClicked);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(btnSettings);
    layout->addStretch();
    layout->addWidget(btnImport);
    layout->addWidget(btnClose);
    return panel;
}

// True only when TRESTsend reports TLS usable and the crypto functions bind; otherwise one message
// is shown and false is returned.
bool TMainImportWin5::CheckSSL() {
    if (VLX::TRESTsend::CheckSSL()) {
        // The ciphers and the certificate checks need their algorithms too: a
        // library without them is named now, not in the middle of a load.
        try {
            Oxa::BindOpenSslFunctions();
        } catch (const Oxa::ECryptoLibError& error) {
            ShowError(QString::fromStdString(error.what()));
            return false;
        }
        FForceCheckSSL = false;
        return true;
    }
    // Libraries 1 and 2 are checked in turn; the first nonzero error names its library, the code
    // and the system text for that code.
    for (int which : {1, 2}) {
        QString library;
        const int error = VLX::TRESTsend::CheckSSLLib(which, library);
        if (error != 0) {
            ShowError(QStringLiteral("Cannot open %1 library. Error: #%2 %3")
                          .arg(library)
                          .arg(error)
                          .arg(QString::fromLocal8Bit(std::strerror(error))));
            return false;
        }
    }
    // Reached when neither library reports an error, yet the check failed.
    ShowError(QStringLiteral(
        "The TLS library cannot be found or loaded. Connections to Vaultik are not possible."));
    return false;
}

// The address, the file fields and the combo text enable their buttons at any time. The
// server-side buttons and Import are changed only while no long task runs, so the disabling done
// by SetLongTimeTask stays in force.
void TMainImportWin5::UpdateButtons() {
    const bool hasAddress = !edtVlxUrl->text().trimmed().isEmpty();
    btnTest->setEnabled(hasAddress);
    btnFieldMap->setEnabled(QFileInfo(edtCsvFile->text().trimmed()).isFile());
    btnLoadIvlx->setEnabled(!edtIvlxFile->text().trimmed().isEmpty());
    // This button follows the edtLastPassFile field, not the CSV one.
    btnLoadCsv->setEnabled(!edtLastPassFile->text().trimmed().isEmpty());
    if (!FLongTimeTask) {
        btnRevertBackGetPattern->setEnabled(hasAddress);
        btnLoadRecordsforRevert->setEnabled(hasAddress &&
                                            !cbxRevertBackPattern->currentText().trimmed().isEmpty());
        // Import needs an address and at least one marked record; e.g. 10 loaded with 0 marked
        // keeps it disabled.
        btnImport->setEnabled(hasAddress && FLoader->Count() > 0 && FLoader->CountOfMarked() > 0);
    }
}

void TMainImportWin5::FillGrid() {
    FPreview->Fill(FLoader.get());
    gridAccounts->setFocus();
    UpdateButtons();
    // Column widths are fitted once the program is idle again.
    QTimer::singleShot(0, gridAccounts, &TPreviewGrid::FitColumns);
}

// While value is true, the buttons that start work, close or change settings are off. On false,
// UpdateButtons decides again rather than enabling everything.
void TMainImportWin5::SetLongTimeTask(bool value) {
    FLongTimeTask = value;
    if (value) {
        btnRevertBackGetPattern->setEnabled(false);
        btnLoadRecordsforRevert->setEnabled(false);
        btnImport->setEnabled(false);
    } else {
        UpdateButtons();
    }
    btnClose->setEnabled(!value);
    btnSettings->setEnabled(!value);
    edtVlxUrl->setEnabled(!value);
    cbxRevertBackPattern->setEnabled(!value);
    // Reset on every call, undoing the disabled "Stopped" state that BreakLongTimeTask leaves.
    btnPleaseWait->setText(QStringLiteral("Cancel"));
    btnPleaseWait->setEnabled(true);
    panPleaseWait->setVisible(value);
    gridAccounts->SetMarkingEnabled(!value);
    // Hints stay off after an import has run, even once the window is idle.
    gridAccounts->SetHintsEnabled(!value && !FRunnedImport);
}

void TMainImportWin5::BreakLongTimeTask() {
    // The flag is set here; disabling the button stops a second Cancel, and its text shows the
    // stop until SetLongTimeTask resets it.
    FLongTimeTaskBroken = true;
    FClient->CancelTraffic();
    btnPleaseWait->setText(QStringLiteral("Stopped"));
    btnPleaseWait->setEnabled(false);
}

void TMainImportWin5::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // FirstActivation clears FFirstPass, so it runs on the first show only.
    if (FFirstPass)
        FirstActivation();
}

// Tests through a separate client on the typed address, carrying over the current TLS settings, so
// the session's client and its sign-in are not used.
void TMainImportWin5::TestAddress() {
    const QString address = edtVlxUrl->text().trimmed();
    if (address.isEmpty())
        return;
    VLX::TVlxClient probe(address, VLX::vlxlngEnglish);
    probe.SetTlsSettings(FClient->TlsSettings());
    probe.SetConnectionTimeout(ConnectionTimeoutMs);
    bool running = false;
    {
        TWaitCursor wait;
        // When RunGuarded returns false, the method stops here; the wait cursor ends as its block
        // closes.
        if (!RunGuarded(this, [&] { running = FSession->Status(probe, true); }))
            return;
    }
    // A certificate trusted at the Test is trusted for the session's client too.
    FClient->SetTlsSettings(probe.TlsSettings());
    if (running) {
        QMessageBox::information(this, windowTitle(),
                                 QStringLiteral("Success.\nVaultik is running at provided URL."));
        return;
    }
    // The client's own reason says what went wrong (no answer, refused, not trusted, ...).
    const QString reason = probe.GetErrorMsg();
    // The probe's own message is appended after a blank line when it has one.
    ShowError(
        QStringLiteral("Getting Vaultik server status failed. This is probably not a valid Vaultik URL.") +
        (reason.isEmpty() ? QString() : QStringLiteral("\n\n") + reason));
}

// The button only asks; closeEvent still decides whether the window really closes.
void TMainImportWin5::CloseClicked() {
    if (QMessageBox::question(this, windowTitle(), QStringLiteral("Exit application?"),
                              QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok)
        close();
}

void TMainImportWin5::closeEvent(QCloseEvent* event) {
    // Refused while a long task runs, or when SaveSettings returns false because the save failed
    // and the user chose No; this also covers closing from the title bar.
    if (FLongTimeTask || !SaveSettings()) {
        event->ignore();
        return;
    }
    event->accept();
}

void TMainImportWin5::ShowError(const QString& message) {
    QMessageBox::critical(this, windowTitle(), message);
}

} // namespace Import
