/*
 * Moves the window's lasting state between the ini settings and its controls and fields, and keeps
 * the client's trusted certificate pins in step with the saved ones. FirstActivation runs once, on
 * the first show: it reads the settings, then applies the restored page and fits the columns.
 * ReadSettings and SaveSettings map each setting to a control or field and back. Saving reloads
 * the existing file first, so keys it does not write survive, and always writes to the user file.
 * Pins live both in FSignInState and in the client's TLS settings: ApplyTrustedCertificates merges
 * the saved pins into the client, and ForgetCertificates removes dropped pins from both.
 */
#include "Import.VLX.MainAll.h"

#include "Import.Dlg.Settings.h"
#include "Import.KeePassLib.h"
#include "Import.VLX.MainSettings.h"
#include "Import.VLX.PreviewGrid.h"
#include "VLX.Clients.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>

namespace Import {

// Called from showEvent while FFirstPass is set; clearing the flag at the end keeps later shows
// from reading the settings again.
void TMainImportWin5::FirstActivation() {
    UpdateButtons();
    ReadSettings();
    // ApplyPage gets the page ReadSettings just restored, so the captions and the Import button
    // match that page.
    ApplyPage(SourcePages->currentIndex());
    // The empty grid's header texts fit too, not only those of a filled one.
    gridAccounts->FitColumns();
    FFirstPass = false;
}

// Reads whichever file TSettingsFiles picks from the user folder, user file and main file names,
// then moves each value into a control or field.
void TMainImportWin5::ReadSettings() {
    TIniFile ini;
    ini.Load(TSettingsFiles{FUserCfgPath, FUserCfgFilename, FMainCfgFilename}.ReadFilename());
    TMainSettings settings;
    settings.Read(ini, FExeDir);

    edtVlxUrl->setText(settings.URL);
    FSignInState.Domain = settings.Domain;
    FSignInState.Username = settings.Username;
    FSignInState.KeyboardLayout = settings.KeyboardLayout;
    FSignInState.TrustedCertificates = settings.TrustedCertificates;
    // Saved pins reach the client now, so the first connection already trusts them.
    ApplyTrustedCertificates();
    FMethod = TImportMethod(settings.ImportMethod);
    FConnections = settings.Connections;
    FKeePass2ExePath = settings.KeePass2ExePath;
    FKeePassLibPath = settings.KeePassLibPath;
    FKdbxFolder = settings.KdbxFolder;
    FKdbFolder = settings.KdbFolder;
    FXmlFolder = settings.XmlFolder;
    FLastPassFolder = settings.LastPassCsvFolder;
    edtPasswordIterations->setText(settings.PasswordIteration);
    FOnePuxFolder = settings.OnePuxFolder;
    FCsvFolder = settings.CsvFolder;
    chbUpdateAccounts->setChecked(settings.UpdateAccounts);
    chbSecretAccounts->setChecked(settings.SecretAccounts);
    // The stored map is copied into a new shared record; with no map stored, FCsvParams keeps any
    // value it had.
    if (settings.CsvMap)
        FCsvParams = std::make_shared<TCsvParamRec>(*settings.CsvMap);
    SourcePages->setCurrentIndex(settings.ActivePage);
    // A stored size of zero or less keeps the default size; expandedTo never lets the window
    // shrink below its layout's hint, e.g. a stored 300x200 against a 600x400 hint gives 600x400.
    if (settings.WindowWidth > 0 && settings.WindowHeight > 0)
        resize(QSize(settings.WindowWidth, settings.WindowHeight).expandedTo(minimumSizeHint()));
    // Run again because the restored URL and page change what the buttons allow.
    UpdateButtons();
    // The page's file field is where the user starts.
    QLineEdit* const mainInputs[] = {edtCsvFile,      edtKdbxFile,   edtKdbFile,  edtXmlFile,
                                     edtLastPassFile, edtOnePuxFile, edtIvlxFile, nullptr};
    // The array follows TSourcePage order, so ActivePage picks its page's field; the null last
    // entry is for spRemoveImport, and neither it nor a disabled field gets focus.
    if (QLineEdit* input = mainInputs[settings.ActivePage]; input && input->isEnabled())
        input->setFocus();
}

// True means the window may close: either the write succeeded or the user chose Yes to exit
// despite the failure.
bool TMainImportWin5::SaveSettings() {
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(FUserCfgPath))
        return QMessageBox::warning(this, windowTitle(),
                                    QStringLiteral("Cannot create %1 folder for user configuration. Exit the "
                                                   "application anyway?")
                                        .arg(FUserCfgPath),
                                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    TMainSettings settings;
    settings.URL = edtVlxUrl->text().trimmed();
    settings.Domain = FSignInState.Domain;
    settings.Username = FSignInState.Username;
    settings.KeyboardLayout = FSignInState.KeyboardLayout;
    settings.TrustedCertificates = FSignInState.TrustedCertificates;
    settings.ActivePage = SourcePages->currentIndex();
    // A maximised window keeps the size it returns to.
    settings.WindowWidth = normalGeometry().width();
    settings.WindowHeight = normalGeometry().height();
    settings.ImportMethod = FMethod;
    settings.Connections = FConnections;
    settings.KeePass2ExePath = FKeePass2ExePath;
    settings.KeePassLibPath = FKeePassLibPath;
    settings.KdbxFolder = FKdbxFolder;
    settings.KdbFolder = FKdbFolder;
    settings.XmlFolder = FXmlFolder;
    settings.LastPassCsvFolder = FLastPassFolder;
    settings.PasswordIteration = edtPasswordIterations->text();
    settings.OnePuxFolder = FOnePuxFolder;
    settings.CsvFolder = FCsvFolder;
    settings.UpdateAccounts = chbUpdateAccounts->isChecked();
    settings.SecretAccounts = chbSecretAccounts->isChecked();
    // With no field map, settings.CsvMap keeps its default.
    if (FCsvParams)
        settings.CsvMap = *FCsvParams;

    // Keys of other parts of the program stay as they were read.
    TIniFile ini;
    ini.Load(TSettingsFiles{FUserCfgPath, FUserCfgFilename, FMainCfgFilename}.ReadFilename());
    // Write gets the exe folder joined with the program's base name, whereas Read gets only the
    // folder.
    settings.Write(ini, FExeDir + FExePureName);
    // The save goes to the user file even when the read came from the main file.
    if (ini.Save(FUserCfgFilename))
        return true;
    return QMessageBox::warning(
               this, windowTitle(),
               QStringLiteral("Cannot write the user configuration %1. Exit the application anyway?")
                   .arg(FUserCfgFilename),
               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// Each host's saved pins are added to the client's set for that host by union, so pins the client
// already holds, such as those trusted at a Test, stay.
void TMainImportWin5::ApplyTrustedCertificates() {
    VLX::TVlxTlsSettings tls = FClient->TlsSettings();
    for (auto it = FSignInState.TrustedCertificates.cbegin(); it != FSignInState.TrustedCertificates.cend();
         ++it)
        tls.TrustedCertificates[it.key()].unite(it.value());
    // The TLS settings are copied out, changed and set back as a whole.
    FClient->SetTlsSettings(tls);
}

// Fills the dialog from the current values, with each reader's default library path as a hint; a
// cancelled dialog changes nothing.
void TMainImportWin5::ShowSettingsDialog() {
    SettingsDialog->SetKeePass2ExePath(FKeePass2ExePath);
    SettingsDialog->SetKeePassLibPath(FKeePassLibPath);
    SettingsDialog->SetDefaultPaths(FindKeePassFile(true), FindKeePassFile(false));
    SettingsDialog->SetTrustedCertificates(FSignInState.TrustedCertificates);
    SettingsDialog->SetConnections(FConnections, TImportSettings::MaxConnections);
    if (SettingsDialog->exec() != QDialog::Accepted)
        return;
    FKeePass2ExePath = SettingsDialog->GetKeePass2ExePath();
    FKeePassLibPath = SettingsDialog->GetKeePassLibPath();
    // Pins dropped in the dialog leave both the saved list and the client.
    ForgetCertificates(SettingsDialog->TrustedCertificates());
    FConnections = SettingsDialog->GetConnections();
    // Both file fields are cleared after every accepted dialog, whether or not the library paths
    // changed.
    edtKdbxFile->clear();
    edtKdbFile->clear();
}

// For each saved host, removed = saved pins minus kept pins. For example, saved {a,b} and kept {b}
// give removed {a}, which is taken out of the client's set for that host. A host left with no pins
// is dropped, and pins held only by the client are untouched.
void TMainImportWin5::ForgetCertificates(const VLX::TVlxCertificatePins& kept) {
    // The client holds the pins too (with those trusted once): a removed pin
    // stops counting at once, not only at the next start.
    VLX::TVlxTlsSettings tls = FClient->TlsSettings();
    for (auto it = FSignInState.TrustedCertificates.cbegin(); it != FSignInState.TrustedCertificates.cend();
         ++it) {
        const QSet<QByteArray> removed = it.value() - kept.value(it.key());
        if (removed.isEmpty() || !tls.TrustedCertificates.contains(it.key()))
            continue;
        QSet<QByteArray>& pins = tls.TrustedCertificates[it.key()];
        pins -= removed;
        if (pins.isEmpty())
            tls.TrustedCertificates.remove(it.key());
    }
    FClient->SetTlsSettings(tls);
    // The kept list replaces the saved one, so hosts missing from it are gone from the settings.
    FSignInState.TrustedCertificates = kept;
}

} // namespace Import
