#include "Import.VLX.MainAll.h"

#include "CommonLoader.h"
#include "Import.VLX.Bold.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Import {

namespace {

QLabel* HelpText(QWidget* page, const QString& text) {
    auto* label = new QLabel(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), page);
    label->setWordWrap(true);
    return label;
}

// A page's grid with its help text on top, across the given columns.
QGridLayout* PageGrid(QWidget* page, int columns, const QString& help) {
    auto* grid = new QGridLayout(page);
    grid->addWidget(HelpText(page, help), 0, 0, 1, columns);
    return grid;
}

QPushButton* FileButton(QWidget* page, const QString& hint = QString()) {
    auto* button = new QPushButton(QStringLiteral("..."), page);
    button->setToolTip(hint);
    button->setMaximumWidth(32);
    return button;
}

// A masked field with its show and hide buttons.
QLineEdit* SecretField(QWidget* page, QPushButton*& show, QPushButton*& hide) {
    auto* edit = new QLineEdit(page);
    edit->setEchoMode(QLineEdit::Password);
    show = new QPushButton(QStringLiteral("Show"), page);
    hide = new QPushButton(QStringLiteral("Hide"), page);
    QObject::connect(show, &QPushButton::clicked, edit, [edit] { edit->setEchoMode(QLineEdit::Normal); });
    QObject::connect(hide, &QPushButton::clicked, edit, [edit] { edit->setEchoMode(QLineEdit::Password); });
    return edit;
}

} // namespace

void TMainImportWin5::BuildPages() {
    SourcePages = new QTabWidget(this);
    SourcePages->setDocumentMode(true);
    SourcePages->addTab(BuildCsvPage(), QStringLiteral("CSV"));
    SourcePages->addTab(
        BuildKeePassPage(QStringLiteral("KeePass kdbx file:"), edtKdbxFile, btnKdbxFile, spKdbx),
        QStringLiteral("KDBX"));
    SourcePages->addTab(BuildKeePassPage(QStringLiteral("KeePass kdb file:"), edtKdbFile, btnKdbFile, spKdb),
                        QStringLiteral("KDB"));
    SourcePages->addTab(
        BuildKeePassPage(QStringLiteral("KeePass 2 XML file:"), edtXmlFile, btnXmlFile, spXml),
        QStringLiteral("XML"));
    SourcePages->addTab(BuildLastPassPage(), QStringLiteral("LastPass"));
    SourcePages->addTab(BuildOnePasswordPage(), QStringLiteral("1Password"));
    SourcePages->addTab(BuildIvlxPage(), QStringLiteral("iVLX"));
    SourcePages->addTab(BuildRemoveImportPage(), QStringLiteral("Remove Import"));
    const char* const names[] = {"CsvSheet",      "KdbxSheet",        "KdbSheet",  "XmlSheet",
                                 "LastPassSheet", "OnePasswordSheet", "TabSheet1", "R"};
    for (int page = 0; page < SourcePageCount; ++page)
        SourcePages->widget(page)->setObjectName(QString::fromLatin1(names[page]));
    connect(SourcePages, &QTabWidget::currentChanged, this, &TMainImportWin5::PageChanged);
    // The pages take the height of the one shown, not of the tallest (the tab
    // widget's own size hint), so that no empty band stands above the preview.
    const auto fitPage = [this](int shown) {
        if (const QWidget* page = SourcePages->widget(shown))
            SourcePages->setMaximumHeight(SourcePages->tabBar()->sizeHint().height() +
                                          page->sizeHint().height());
    };
    connect(SourcePages, &QTabWidget::currentChanged, this, fitPage);
    fitPage(SourcePages->currentIndex());
}

QWidget* TMainImportWin5::BuildCsvPage() {
    auto* page = new QWidget;
    edtCsvFile = new QLineEdit(page);
    edtCsvFile->setReadOnly(true);
    edtCsvFile->setToolTip(
        QStringLiteral("Select CSV file to import - by clicking button at the end of field"));
    btnCsvFile = FileButton(page, QStringLiteral("Select CSV file"));
    edtExtraTags = new QLineEdit(page);
    edtExtraTags->setToolTip(QStringLiteral("Enter extra tags to be added to imported records"));
    chbUpdateAccounts =
        new QCheckBox(QStringLiteral("Update accounts, if they exist in Vaultik with the same name "), page);
    chbUpdateAccounts->setToolTip(
        QStringLiteral("Update accounts, if they exist in Vaultik with the same name (since version 4.8.3)"));
    chbSecretAccounts =
        new QCheckBox(QStringLiteral("Create secret accounts (store Note to empty Secret Note)"), page);
    chbSecretAccounts->setToolTip(
        QStringLiteral("Create secret accounts; all notes save to secret note fields)"));
    btnFieldMap = new QPushButton(QStringLiteral("Field Map..."), page);
    btnFieldMap->setToolTip(
        QStringLiteral("Map columns with VLX fields, then load accounts to Safe Box preview grid"));
    auto* grid = PageGrid(page, 4,
                          QStringLiteral("Loads account entries into the grid from the CSV file, where each "
                                         "file row matches one entry.\r\nAfter you fill in the ExtraTags "
                                         "field, all the entries in the grid will add this tag or tags. "
                                         "\r\nIn FieldMap, assign record fields to individual file columns"));
    connect(btnCsvFile, &QPushButton::clicked, this, &TMainImportWin5::ChooseCsvFile);
    connect(btnFieldMap, &QPushButton::clicked, this, &TMainImportWin5::EditFieldMap);
    connect(edtCsvFile, &QLineEdit::textChanged, this, &TMainImportWin5::UpdateButtons);
    connect(edtExtraTags, &QLineEdit::editingFinished, this, [this] {
        const QString tags = edtExtraTags->text().trimmed();
        if (tags == FExtraTag)
            return;
        FExtraTag = tags;
        if (FCsvParams)
            LoadPageFile(spCsv);
    });
    connect(chbSecretAccounts, &QCheckBox::clicked, this, [this] {
        ReplaceLoader(std::make_unique<TCommonLoader>(QString()));
        if (FCsvParams)
            LoadPageFile(spCsv);
    });
    grid->addWidget(new QLabel(QStringLiteral("CSV file"), page), 2, 0);
    grid->addWidget(edtCsvFile, 2, 1);
    grid->addWidget(btnCsvFile, 2, 2);
    grid->addWidget(btnFieldMap, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("Extra Tags:"), page), 3, 0);
    grid->addWidget(edtExtraTags, 3, 1, 1, 3);
    grid->addWidget(chbUpdateAccounts, 4, 0, 1, 4);
    grid->addWidget(chbSecretAccounts, 5, 0, 1, 4);
    return page;
}

QWidget* TMainImportWin5::BuildKeePassPage(const QString& label, QLineEdit*& edit, QPushButton*& button,
                                           TSourcePage kind) {
    auto* page = new QWidget;
    edit = new QLineEdit(page);
    button = FileButton(page);
    QString help;
    switch (kind) {
    case spKdbx:
        help = QStringLiteral("Loads records from the KDBX file created with KeePass version 2 into the "
                              "grid.\r\nFor proper operation requires libkdbx.so.\r\nThe path to the "
                              "libkdbx.so can be set in the Settings dialog (bottom left).");
        break;
    case spKdb:
        help = QStringLiteral("Uploads records from the KDB file created by KeePass version 1 to the "
                              "grid.\r\nFor proper operation, the program needs libkeepass1.so.\r\nThe "
                              "path to the library can be set in the Settings dialog (bottom left).");
        break;
    default:
        help = QStringLiteral("Uploads records from an XML file exported from KeePass version 2 to the grid");
        break;
    }
    auto* grid = PageGrid(page, 3, help);
    grid->addWidget(new QLabel(label, page), 2, 0);
    grid->addWidget(edit, 2, 1);
    grid->addWidget(button, 2, 2);
    grid->setRowStretch(3, 1);
    connect(edit, &QLineEdit::returnPressed, this, [this, kind] { LoadPageFile(kind); });
    edit->installEventFilter(this);
    connect(button, &QPushButton::clicked, this, [this, kind] { ChooseSourceFile(kind, true); });
    return page;
}

QWidget* TMainImportWin5::BuildLastPassPage() {
    auto* page = new QWidget;
    edtLastPassFile = new QLineEdit(page);
    btnLastPassFile = FileButton(page);
    edtLastPassKey = SecretField(page, sbtnShowKey, sbtnHideKey);
    edtPasswordIterations = new QLineEdit(page);
    edtPasswordIterations->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtPasswordIterations));
    edtPasswordIterations->setPlaceholderText(QStringLiteral("100100"));
    edtPasswordIterations->setToolTip(
        QStringLiteral("See My LastPass Vault -> Account Settings / General / Show Advanced Settings"));
    btnLoadCsv = new QPushButton(QStringLiteral("&Load CSV"), page);
    auto* grid = PageGrid(
        page, 5,
        QStringLiteral(
            "Reads account entries from the exported LastPass CSV file into the grid, with each row "
            "of the file containing all fields of a single vault.\r\nIf you fill in the Encryption Key "
            "field, the importer first decrypts the input file. The Password Iterations value is "
            "obtained in the Account Settings of the LastPass client. The Load CSV button starts "
            "loading the file."));
    connect(btnLastPassFile, &QPushButton::clicked, this, [this] { ChooseSourceFile(spLastPass, false); });
    connect(edtLastPassFile, &QLineEdit::textChanged, this, &TMainImportWin5::UpdateButtons);
    connect(btnLoadCsv, &QPushButton::clicked, this, [this] { LoadPageFile(spLastPass); });
    grid->addWidget(new QLabel(QStringLiteral("LastPass CSV file"), page), 2, 0);
    grid->addWidget(edtLastPassFile, 2, 1, 1, 3);
    grid->addWidget(btnLastPassFile, 2, 4);
    grid->addWidget(new QLabel(QStringLiteral("Encryption key:"), page), 3, 0);
    grid->addWidget(edtLastPassKey, 3, 1);
    grid->addWidget(sbtnShowKey, 3, 2);
    grid->addWidget(sbtnHideKey, 3, 3);
    grid->addWidget(new QLabel(QStringLiteral("Password Iterations:"), page), 4, 0);
    grid->addWidget(edtPasswordIterations, 4, 1);
    grid->addWidget(btnLoadCsv, 4, 4);
    return page;
}

QWidget* TMainImportWin5::BuildOnePasswordPage() {
    auto* page = new QWidget;
    edtOnePuxFile = new QLineEdit(page);
    btnOnePuxFile = FileButton(page);
    btnLoad1Pux = new QPushButton(QStringLiteral("&Load 1PUX"), page);
    btnLoad1Pux->hide();
    auto* grid =
        PageGrid(page, 3,
                 QStringLiteral("Reads vault items from the exported 1Password 1PUX file into the grid, "
                                "with each row of the file containing all fields of a single vault."
                                "\r\nThe file load starts after pressing Enter or double-clicking on "
                                "the file name field."));
    connect(edtOnePuxFile, &QLineEdit::returnPressed, this, [this] { LoadPageFile(spOnePassword); });
    edtOnePuxFile->installEventFilter(this);
    connect(btnOnePuxFile, &QPushButton::clicked, this, [this] { ChooseSourceFile(spOnePassword, true); });
    grid->addWidget(new QLabel(QStringLiteral("1PUX export file:"), page), 2, 0);
    grid->addWidget(edtOnePuxFile, 2, 1);
    grid->addWidget(btnOnePuxFile, 2, 2);
    grid->setRowStretch(3, 1);
    return page;
}

QWidget* TMainImportWin5::BuildIvlxPage() {
    auto* page = new QWidget;
    edtIvlxFile = new QLineEdit(page);
    edtIvlxFile->setReadOnly(true);
    btnIvlxFile = FileButton(page);
    edtIvlxPassword = SecretField(page, sbtnShowIvlxPassword, sbtnHideIvlxPassword);
    btnLoadIvlx = new QPushButton(QStringLiteral("Load &iVLX"), page);
    auto* grid = PageGrid(
        page, 5,
        QStringLiteral("Reads safeboxes, groups and records of the exported file from Vaultik.\r\nDo it."));
    connect(btnIvlxFile, &QPushButton::clicked, this, [this] { ChooseSourceFile(spIvlx, false); });
    connect(edtIvlxFile, &QLineEdit::textChanged, this, &TMainImportWin5::UpdateButtons);
    connect(btnLoadIvlx, &QPushButton::clicked, this, [this] { LoadPageFile(spIvlx); });
    grid->addWidget(new QLabel(QStringLiteral("Export File:"), page), 2, 0);
    grid->addWidget(edtIvlxFile, 2, 1, 1, 3);
    grid->addWidget(btnIvlxFile, 2, 4);
    grid->addWidget(new QLabel(QStringLiteral("File Password:"), page), 3, 0);
    grid->addWidget(edtIvlxPassword, 3, 1);
    grid->addWidget(sbtnShowIvlxPassword, 3, 2);
    grid->addWidget(sbtnHideIvlxPassword, 3, 3);
    grid->addWidget(btnLoadIvlx, 3, 4);
    return page;
}

QWidget* TMainImportWin5::BuildRemoveImportPage() {
    auto* page = new QWidget;
    cbxRevertBackPattern = new QComboBox(page);
    cbxRevertBackPattern->setToolTip(
        QStringLiteral("Enter an Import Stamp Pattern for searching imported records"));
    btnRevertBackGetPattern = new QPushButton(QStringLiteral("Select Import &Stamp..."), page);
    btnRevertBackGetPattern->setToolTip(
        QStringLiteral("Lists existing Import Stamps in all records of Vaultik"));
    btnLoadRecordsforRevert = new QPushButton(QStringLiteral("Load Records"), page);
    btnLoadRecordsforRevert->setToolTip(QStringLiteral("Load records according to Import Stamp Pattern"));

    panPleaseWait = new QFrame(page);
    panPleaseWait->setAutoFillBackground(true);
    panPleaseWait->setStyleSheet(QStringLiteral("QFrame { background: #90d090; } QLabel { color: white; "
                                                "font-weight: bold; }"));
    stWhatIsDoing = new QLabel(panPleaseWait);
    btnPleaseWait = new QPushButton(QStringLiteral("Cancel"), panPleaseWait);
    connect(btnPleaseWait, &QPushButton::clicked, this, &TMainImportWin5::BreakLongTimeTask);
    auto* waitLayout = new QHBoxLayout(panPleaseWait);
    auto* waitTexts = new QVBoxLayout;
    stPleaseWait = new QLabel(QStringLiteral("Please wait, this may take some time..."), panPleaseWait);
    waitTexts->addWidget(stPleaseWait);
    waitTexts->addWidget(stWhatIsDoing);
    waitLayout->addLayout(waitTexts, 1);
    waitLayout->addWidget(btnPleaseWait);

    auto* grid =
        PageGrid(page, 4,
                 QStringLiteral("Removes previously imported records found based on the import stamp."
                                "\r\nYou can enter the import stamp pattern manually or select it from "
                                "a list of existing stamps by clicking the <Select Import &Stamp> "
                                "button. \r\nOnly records to which you have sufficient permission "
                                "will be removed."));
    grid->addWidget(new QLabel(QStringLiteral("Import Stamp pattern:"), page), 2, 0);
    grid->addWidget(cbxRevertBackPattern, 2, 1);
    grid->addWidget(btnRevertBackGetPattern, 2, 2);
    grid->addWidget(btnLoadRecordsforRevert, 2, 3);
    grid->addWidget(panPleaseWait, 3, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    ConnectRemovePage();
    return page;
}

} // namespace Import
