#pragma once
// The importer's main window: the server address, one page per source kind,
// the preview grid of the records read, and the buttons that import, open the
// settings and close the program.

#include "Import.Session.h"
#include "ImportMethod.h"
#include "SignIn.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace VLX {
class TVlxClient;
}
namespace Sentiq {
class TSentiq;
}

namespace Import {

class TCommonLoader;
struct TCsvParamRec;
class TImportSession;
struct TImportReport;
struct TRemoveReport;
class TRemoveSession;
class TWindowQuestions;
class TExportingStatus;
class TKeePswdDialog;
class TLoggedUserDialog;
class TLoginDialog;
class TReportWin;
class TPreviewGrid;
class TPreviewModel;
class TSettings;
class TXmlLoadingStatus;

// Source pages, in the order of the settings' "Active Page".
enum TSourcePage {
    spCsv,
    spKdbx,
    spKdb,
    spXml,
    spLastPass,
    spOnePassword,
    spIvlx,
    spRemoveImport,
    SourcePageCount
};

struct TMainWindowOptions {
    // Folder of the program file, with a trailing separator; empty: the running program's.
    QString ExeDir;
    // The program file's name without extension; empty: the running program's.
    QString ExePureName;
    // The user's config folder; empty: the platform's.
    QString ConfigRoot;
};

class TMainImportWin5 : public QWidget {
    Q_OBJECT
public:
    explicit TMainImportWin5(const TMainWindowOptions& options = {}, QWidget* parent = nullptr);
    ~TMainImportWin5() override;

    VLX::TVlxClient* Client() const { return FClient.get(); }
    Sentiq::TSentiq* SentiqClient() const { return FSentiqClient.get(); }
    TCommonLoader* Loader() const { return FLoader.get(); }
    TPreviewModel* Preview() const { return FPreview; }
    TImportMethod Method() const { return FMethod; }
    bool LongTimeTask() const { return FLongTimeTask; }
    void SetLongTimeTask(bool value);
    bool LongTimeTaskBroken() const { return FLongTimeTaskBroken; }
    const QString& UserCfgFilename() const { return FUserCfgFilename; }
    const SignIn::TSignInState& SignInState() const { return FSignInState; }

    // The file field of a source page (none for Remove Import).
    QLineEdit* FileEditOf(TSourcePage page) const { return FileEdit(page); }
    // Opens a source file as if chosen on its page (the page is picked by the file's
    // extension): loads it, or waits for the page's key or password first. False, with
    // the reason shown, when the file cannot be opened; false without a word while a
    // task or dialog holds the window, or when the user keeps the loaded preview.
    bool OpenSourceFile(const QString& file);
    // Whether the TLS library can be used; shows why not.
    bool CheckSSL();
    void UpdateButtons();
    // Shows the loader's records (or an empty grid).
    void FillGrid();

    // Controls, named as the program's texts refer to them.
    QLineEdit* edtVlxUrl = nullptr;
    QPushButton* btnTest = nullptr;
    QTabWidget* SourcePages = nullptr;
    // CSV
    QLineEdit* edtCsvFile = nullptr;
    QPushButton* btnCsvFile = nullptr;
    QLineEdit* edtExtraTags = nullptr;
    QCheckBox* chbUpdateAccounts = nullptr;
    QCheckBox* chbSecretAccounts = nullptr;
    QPushButton* btnFieldMap = nullptr;
    // KDBX, KDB, XML
    QLineEdit* edtKdbxFile = nullptr;
    QPushButton* btnKdbxFile = nullptr;
    QLineEdit* edtKdbFile = nullptr;
    QPushButton* btnKdbFile = nullptr;
    QLineEdit* edtXmlFile = nullptr;
    QPushButton* btnXmlFile = nullptr;
    // LastPass
    QLineEdit* edtLastPassFile = nullptr;
    QPushButton* btnLastPassFile = nullptr;
    QLineEdit* edtLastPassKey = nullptr;
    QPushButton* sbtnShowKey = nullptr;
    QPushButton* sbtnHideKey = nullptr;
    QLineEdit* edtPasswordIterations = nullptr;
    QPushButton* btnLoadCsv = nullptr;
    // 1Password
    QLineEdit* edtOnePuxFile = nullptr;
    QPushButton* btnOnePuxFile = nullptr;
    QPushButton* btnLoad1Pux = nullptr;
    // iVLX
    QLineEdit* edtIvlxFile = nullptr;
    QPushButton* btnIvlxFile = nullptr;
    QLineEdit* edtIvlxPassword = nullptr;
    QPushButton* sbtnShowIvlxPassword = nullptr;
    QPushButton* sbtnHideIvlxPassword = nullptr;
    QPushButton* btnLoadIvlx = nullptr;
    // Remove Import
    QComboBox* cbxRevertBackPattern = nullptr;
    QPushButton* btnRevertBackGetPattern = nullptr;
    QPushButton* btnLoadRecordsforRevert = nullptr;
    QFrame* panPleaseWait = nullptr;
    QLabel* stWhatIsDoing = nullptr;
    QLabel* stPleaseWait = nullptr;
    QPushButton* btnPleaseWait = nullptr;
    // Preview and bottom
    QGroupBox* gbPreview = nullptr;
    TPreviewGrid* gridAccounts = nullptr;
    QPushButton* btnSettings = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnClose = nullptr;

    // Shared dialogs.
    TKeePswdDialog* KeePswdDialog = nullptr;
    TXmlLoadingStatus* XmlLoadingStatus = nullptr;
    TSettings* SettingsDialog = nullptr;
    TLoginDialog* LoginDialog = nullptr;
    TExportingStatus* ExportingStatus = nullptr;
    TReportWin* ReportWin = nullptr;
    TLoggedUserDialog* LoggedUserDialog = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Window parts.
    void BuildWindow();
    QWidget* BuildAddressPanel();
    void BuildPages();
    QWidget* BuildCsvPage();
    QWidget* BuildKeePassPage(const QString& label, QLineEdit*& edit, QPushButton*& button, TSourcePage page);
    QWidget* BuildLastPassPage();
    QWidget* BuildOnePasswordPage();
    QWidget* BuildIvlxPage();
    QWidget* BuildRemoveImportPage();
    QWidget* BuildBottomButtons();

    // Start and settings.
    void FirstActivation();
    void ReadSettings();
    // False when the window must stay open.
    bool SaveSettings();
    void ShowSettingsDialog();
    // The certificates trusted for good reach the client.
    void ApplyTrustedCertificates();
    // Keeps only these pins, in the settings and in the client.
    void ForgetCertificates(const VLX::TVlxCertificatePins& kept);

    // Pages.
    void PageChanged(int page);
    // The preview's captions and the Import button follow the page.
    void ApplyPage(int page);
    void ClearPreview();
    // The wait panel's Cancel: the task stops at its next check, the request under way at once.
    void BreakLongTimeTask();
    // The grid lets go of the old loader before it is freed.
    void ReplaceLoader(std::unique_ptr<TCommonLoader> loader);

    // Loading. The file field and the file dialog's folder of a source page.
    QLineEdit* FileEdit(TSourcePage page) const;
    QString& FileFolder(TSourcePage page);
    // The file dialog; the chosen file is loaded at once when load is set.
    void ChooseSourceFile(TSourcePage page, bool load);
    // Reads the page's file through the session into the preview.
    void LoadPageFile(TSourcePage page);
    // The CSV page: the field map window over the chosen file, then the load.
    void ChooseCsvFile();
    void OpenCsvFile(const QString& file);
    void EditFieldMap();
    // The reader library path the settings keep for a page (empty when it needs none).
    QString ReaderLibrary(TSourcePage page) const;

    // The import run of the Import button.
    void RunImport();
    void ShowReport(const TImportReport& report);
    // The stamp joins the Remove Import page's list once.
    void AddImportStamp(const QString& stamp);

    // Remove Import (Import.VLX.MainAll.Remove.cpp).
    void ConnectRemovePage();
    // The button "Select Import Stamp...": true when the user picked a stamp.
    bool SelectFromStamps(TRemoveSession& session);
    void SelectStampClicked();
    // The records of the pattern into the preview.
    void LoadRevertRecords();
    // The Remove button: deletes the marked records of the preview.
    void RemoveImport();
    // Runs work on a worker thread behind the wait panel; its Cancel stops the loader
    // and the request under way.
    bool RunLongTimeTask(const QString& activity, TCommonLoader& loader, const std::function<bool()>& work);
    // A search's failure, except the cancelled request after Cancel.
    void ReportSearchError();
    void ShowRemoveReport(const TRemoveReport& report);

    void TestAddress();
    void CloseClicked();
    void ImportClicked();
    void ShowError(const QString& message);

    QString FExeDir;
    QString FExePureName;
    QString FUserCfgFilename, FMainCfgFilename, FUserCfgPath;
    friend class TWindowQuestions;

    // The CSV page's field map, extra tags, the file field before the last choice
    // (back when the map is cancelled) and the map window's folder.
    std::shared_ptr<TCsvParamRec> FCsvParams;
    QString FExtraTag;
    QString FCsvFieldTextStore;
    QString FCsvMapFolder;

    std::unique_ptr<TCommonLoader> FLoader;
    std::unique_ptr<VLX::TVlxClient> FClient;
    // The single-sign-on client; uninitialised where none is installed.
    std::unique_ptr<Sentiq::TSentiq> FSentiqClient;
    std::unique_ptr<TWindowQuestions> FQuestions;
    std::unique_ptr<TImportSession> FSession;
    TPreviewModel* FPreview = nullptr;
    bool FFirstPass = true;
    bool FForceCheckSSL = true;
    bool FSetMethod = false;
    bool FLongTimeTask = false;
    bool FLongTimeTaskBroken = false;
    // The pattern box's entry whose records are in the preview; -1: none.
    int FStoreBackPatternIdx = -1;
    bool FRunnedImport = false;
    TImportMethod FMethod = imSpecifyBox;
    // Connections that send records at once (Settings).
    int FConnections = TImportSettings::DefaultConnections;
    // Domain, user name, keyboard layout and trusted certificates of the sign-in.
    SignIn::TSignInState FSignInState;
    // Reader libraries the user chose; empty for the one found by default.
    QString FKeePass2ExePath, FKeePassLibPath;
    // Starting folders of the file dialogs.
    QString FKdbxFolder, FKdbFolder, FXmlFolder, FLastPassFolder, FOnePuxFolder, FCsvFolder, FIvlxFolder;
    int FCurrentPage = 0;
};

} // namespace Import
