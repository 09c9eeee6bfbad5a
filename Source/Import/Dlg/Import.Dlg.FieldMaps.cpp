#include "Import.Dlg.FieldMaps.h"

#include "CommonLoader.h"
#include "Import.VLX.Bold.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace Import {

namespace {

const char* const LegendText =
    "In this form, you assign the individual columns of the CSV file to the account fields in Vaulik.\r\n"
    "Click on the top row of the grid and select the field into which the table cell value will save.\r\n"
    "Click on the most left column of the grid and select the area of lines from which the data will import "
    "by selecting Start row and End row.\r\nThe Start row and End row can be set below the table also.";

constexpr int MinDataColumns = 26;
constexpr int MinDataRows = 20;

QString Lines(const char* text) {
    return QString::fromLatin1(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

// ------------------------------------------------------------------- TEditRow

TEditRow::TEditRow(QLineEdit* edit, bool ended) : FEdit(edit), FEnded(ended) {
    Refresh();
}

void TEditRow::SetVal(std::int32_t value) {
    if (FEnded && value == CsvRowsToTheEnd) {
        FValue = value;
        FEdit->clear();
    } else if (value > 0) {
        FValue = value;
        FEdit->setText(QString::number(value));
    } else if (value < 0) {
        FValue = -1;
        FEdit->clear();
    }
}

bool TEditRow::Empty() const {
    return FValue < 1 || (FEnded && FValue == CsvRowsToTheEnd);
}

void TEditRow::Refresh() {
    bool ok = false;
    const int value = FEdit->text().trimmed().toInt(&ok);
    FValue = ok ? value : -1;
}

void TEditRow::Clear() {
    FValue = FEnded ? CsvRowsToTheEnd : -1;
    FEdit->clear();
}

bool TEditRow::LessOrEqual(const TEditRow& other) const {
    return Empty() || other.Empty() || FValue <= other.FValue;
}

bool TEditRow::GreatOrEqual(const TEditRow& other) const {
    return Empty() || other.Empty() || FValue >= other.FValue;
}

// ------------------------------------------------------------- TFieldMapModel

TFieldMapModel::TFieldMapModel(TFieldMapForm* form) : QAbstractTableModel(form), FForm(form) {}

int TFieldMapModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FForm->DataRowCount();
}

int TFieldMapModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FForm->DataColumnCount();
}

QVariant TFieldMapModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return QVariant();
    const int row = index.row() + 1; // CSV rows count from 1
    if (role == Qt::DisplayRole) {
        const QString text = FForm->FCsv.AsString(row, index.column() + 1);
        // The password column shows stars, except in the cell the user is on.
        if (FForm->FieldOfColumn(index.column()) == PasswordClm && index != FFocused)
            return QString(text.size(), u'*');
        return text;
    }
    if (role == Qt::BackgroundRole) {
        if (FForm->chbNoteTitles->isChecked() && row == 1)
            return QColor(255, 242, 179);
        const bool beforeStart = FForm->StartRow() > 0 && row < FForm->StartRow();
        const bool afterEnd =
            FForm->EndRow() > 0 && FForm->EndRow() != CsvRowsToTheEnd && row > FForm->EndRow();
        if (beforeStart || afterEnd)
            return QColor(214, 214, 214);
    }
    return QVariant();
}

QVariant TFieldMapModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return FForm->FieldHeader(section) + u'\n' + QStringLiteral("  ") +
               TCsvParamRec::IntToChar(section + 1);
    return FForm->RowHeader(section + 1);
}

void TFieldMapModel::Refresh() {
    beginResetModel();
    FFocused = QModelIndex();
    endResetModel();
}

void TFieldMapModel::SetFocused(const QModelIndex& index) {
    const QModelIndex old = FFocused;
    FFocused = index;
    if (old.isValid())
        emit dataChanged(old, old, {Qt::DisplayRole});
    if (index.isValid())
        emit dataChanged(index, index, {Qt::DisplayRole});
}

// -------------------------------------------------------------- TFieldMapForm

TFieldMapForm::TFieldMapForm(QWidget* parent)
    : QDialog(parent), edtStartRow(new QLineEdit(this)), edtEndRow(new QLineEdit(this)),
      FStartRow(edtStartRow, false), FEndRow(edtEndRow, true) {
    setWindowTitle(QStringLiteral("Field Map"));
    setToolTip(QStringLiteral("Map columns to VLX fields"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(228, 238, 214));
    setPalette(pal);
    resize(1000, 700);

    labLegend = new QLabel(Lines(LegendText), this);
    MakeBold(labLegend);
    labLegend->setWordWrap(true);

    FModel = new TFieldMapModel(this);
    gridMap = new QTableView(this);
    gridMap->setModel(FModel);
    gridMap->setToolTip(QStringLiteral("Field Map Table"));
    gridMap->setSelectionMode(QAbstractItemView::SingleSelection);
    gridMap->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridMap->horizontalHeader()->setSectionsClickable(true);
    gridMap->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    gridMap->verticalHeader()->setSectionsClickable(true);
    gridMap->verticalHeader()->setDefaultSectionSize(gridMap->fontMetrics().height() + 6);
    connect(gridMap->horizontalHeader(), &QHeaderView::sectionClicked, this, &TFieldMapForm::ShowFieldMenu);
    connect(gridMap->verticalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { ShowRowMenu(section + 1); });
    connect(gridMap->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { FModel->SetFocused(current); });
    // The corner shows what the two header lines and the row numbers are.
    if (auto* corner = gridMap->findChild<QAbstractButton*>())
        corner->installEventFilter(this);

    cbxSeparator = new QComboBox(this);
    cbxSeparator->addItems({QStringLiteral("comma"), QStringLiteral("semicolon"), QStringLiteral("tab")});
    cbxSeparator->setToolTip(QStringLiteral("Select CSV field separator"));
    cbxEncoding = new QComboBox(this);
    cbxEncoding->addItems(
        {QStringLiteral("default"), QStringLiteral("UTF-8"), QStringLiteral("Unicode (little endian)")});
    cbxEncoding->setToolTip(QStringLiteral("Select encoding of page"));
    connect(cbxSeparator, &QComboBox::currentIndexChanged, this, [this] { ParseText(); });
    connect(cbxEncoding, &QComboBox::currentIndexChanged, this, [this] {
        if (FRead)
            LoadFile();
    });
    chbNoteTitles = new QCheckBox(QStringLiteral("Use first row of the file as note subtitles"), this);
    connect(chbNoteTitles, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            FStartRow.Refresh();
            FEndRow.Refresh();
            if (FStartRow.Equal(1))
                FStartRow.SetVal(2);
            if (FEndRow.Equal(1))
                FEndRow.SetVal(2);
        }
        FModel->Refresh();
    });

    grpRegion = new QGroupBox(QStringLiteral("  Import region  "), this);
    edtStartRow->setValidator(new QIntValidator(0, CsvRowsToTheEnd, edtStartRow));
    edtStartRow->setToolTip(QStringLiteral(
        "Enter a start row number. Leave empty if you want to start import from the beginning of a file."));
    edtEndRow->setValidator(new QIntValidator(0, CsvRowsToTheEnd, edtEndRow));
    edtEndRow->setToolTip(QStringLiteral(
        "Enter an end row number. Leave empty if you want to import all rows till the end of a file."));
    for (QLineEdit* edit : {edtStartRow, edtEndRow}) {
        edit->setMaximumWidth(100);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { CheckRowBoxes(edit == edtEndRow); });
    }
    auto* region = new QGridLayout(grpRegion);
    region->addWidget(new QLabel(QStringLiteral("Start row:"), grpRegion), 0, 0);
    region->addWidget(edtStartRow, 0, 1);
    region->addWidget(
        new QLabel(QStringLiteral("Start row number: leave empty if you want to start import from "
                                  "the beginning of a file."),
                   grpRegion),
        0, 2);
    region->addWidget(new QLabel(QStringLiteral("End row:"), grpRegion), 1, 0);
    region->addWidget(edtEndRow, 1, 1);
    region->addWidget(
        new QLabel(QStringLiteral("End Row number: Leave empty if you want to import all rows till "
                                  "the end of a file."),
                   grpRegion),
        1, 2);
    region->setColumnStretch(2, 1);

    btnLoadMap = new QPushButton(QStringLiteral("Load &map..."), this);
    btnLoadMap->setToolTip(QStringLiteral("Load the mappping of columns with the VLX fields from a file."));
    btnSaveMap = new QPushButton(QStringLiteral("&Save map..."), this);
    btnSaveMap->setToolTip(QStringLiteral("Save the mapping of columns with the VLX fields to a file."));
    btnClearMap = new QPushButton(QStringLiteral("&Clear map"), this);
    btnClearMap->setToolTip(QStringLiteral("Clear the mapping of columns."));
    btnOK = new QPushButton(QStringLiteral("O&K"), this);
    btnOK->setDefault(true);
    btnOK->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    for (QPushButton* button : {btnLoadMap, btnSaveMap, btnClearMap})
        button->setAutoDefault(false);
    connect(btnLoadMap, &QPushButton::clicked, this, &TFieldMapForm::ChooseMapToLoad);
    connect(btnSaveMap, &QPushButton::clicked, this, &TFieldMapForm::ChooseMapToSave);
    connect(btnClearMap, &QPushButton::clicked, this, &TFieldMapForm::ClearMap);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* options = new QGridLayout;
    options->addWidget(new QLabel(QStringLiteral("Field separator:"), this), 0, 0);
    options->addWidget(cbxSeparator, 0, 1);
    options->addWidget(new QLabel(QStringLiteral("Encoding:"), this), 0, 2);
    options->addWidget(cbxEncoding, 0, 3);
    options->addWidget(chbNoteTitles, 0, 4);
    options->setColumnStretch(5, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnLoadMap);
    buttons->addWidget(btnSaveMap);
    buttons->addWidget(btnClearMap);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labLegend);
    layout->addWidget(gridMap, 1);
    layout->addLayout(options);
    layout->addWidget(grpRegion);
    layout->addLayout(buttons);

    FColumnField.assign(MinDataColumns, -1);
    FModel->Refresh();
}

TFieldMapForm::~TFieldMapForm() {
    // The grid and its model ask this form for their content: both go before it does.
    delete gridMap;
    delete FModel;
    ForgetFile();
}

void TFieldMapForm::ForgetFile() {
    Oxa::WipeByteArray(FBytes.Bytes());
    Oxa::WipeString(FText);
    FCsv.WipeCells();
    FRead = false;
}

int TFieldMapForm::DataColumnCount() const {
    return std::max({MinDataColumns, FCsv.MaxColCount(), int(FColumnField.size())});
}

int TFieldMapForm::DataRowCount() const {
    return std::max(MinDataRows, FCsv.RowCount());
}

int TFieldMapForm::ColumnOfField(TCsvField field) const {
    const auto it = std::find(FColumnField.begin(), FColumnField.end(), int(field));
    return it == FColumnField.end() ? -1 : int(it - FColumnField.begin());
}

int TFieldMapForm::FieldOfColumn(int column) const {
    return column >= 0 && column < int(FColumnField.size()) ? FColumnField[column] : -1;
}

QString TFieldMapForm::FieldHeader(int column) const {
    const int field = FieldOfColumn(column);
    if (field < 0)
        return QString(14, u' ') + u'▽';
    const TCsvFieldInfo& info = CsvFieldInfo(TCsvField(field));
    return u' ' + QString::fromLatin1(info.Label) + QString(info.LabelBlanks, u' ') + u'▽';
}

QString TFieldMapForm::RowHeader(int row) const {
    const bool start = !FStartRow.Empty() && FStartRow.Equal(row);
    const bool end = !FEndRow.Empty() && FEndRow.Equal(row);
    QString text = u' ' + QString::number(row);
    if (start && end)
        text += QStringLiteral("    ╞");
    else if (start)
        text += QStringLiteral("    ┏");
    else if (end)
        text += QStringLiteral("    ┗");
    return text;
}

void TFieldMapForm::SetParams(const QString& csvFileName, const TCsvParamRec& params) {
    if (!csvFileName.isEmpty() && csvFileName != FFileName) {
        ForgetFile();
        FFileName = csvFileName;
    }
    TCsvParamRec p = params;
    p.Convert();
    const int oldEncoding = cbxEncoding->currentIndex();
    const int oldSeparator = cbxSeparator->currentIndex();
    {
        const QSignalBlocker blockEncoding(cbxEncoding);
        const QSignalBlocker blockSeparator(cbxSeparator);
        const QSignalBlocker blockTitles(chbNoteTitles);
        cbxEncoding->setCurrentIndex(p.ColInts.CPIdx >= 0 && p.ColInts.CPIdx <= 2 ? p.ColInts.CPIdx : 0);
        cbxSeparator->setCurrentIndex(p.ColInts.SepIdx >= 0 && p.ColInts.SepIdx <= 2 ? p.ColInts.SepIdx : 0);
        chbNoteTitles->setChecked(p.UseNoteTitles);
    }
    FStartRow.SetVal(p.StartRow);
    FEndRow.SetVal(p.EndRow);
    std::fill(FColumnField.begin(), FColumnField.end(), -1);
    for (int field = 0; field < CsvFieldCount; ++field) {
        const int column = p.ColInts.Clm[field] - 1;
        if (column < 0)
            continue;
        if (column >= int(FColumnField.size()))
            FColumnField.resize(column + 1, -1);
        FColumnField[column] = field;
    }
    if (FRead && oldEncoding != cbxEncoding->currentIndex())
        LoadFile();
    else if (FRead && oldSeparator != cbxSeparator->currentIndex())
        ParseText();
    FieldsChanged();
}

TCsvParamRec TFieldMapForm::GetParams() const {
    TCsvParamRec p;
    p.Init();
    p.ColInts.SepIdx = cbxSeparator->currentIndex();
    p.ColInts.CPIdx = cbxEncoding->currentIndex();
    bool ok = false;
    const int start = edtStartRow->text().trimmed().toInt(&ok);
    p.StartRow = ok ? start : 0;
    const int end = edtEndRow->text().trimmed().toInt(&ok);
    p.EndRow = ok ? end : CsvRowsToTheEnd;
    p.UseNoteTitles = chbNoteTitles->isChecked();
    p.ColInts.Clm.fill(-1);
    for (int column = 0; column < int(FColumnField.size()); ++column)
        if (FColumnField[column] >= 0)
            p.ColInts.Clm[FColumnField[column]] = column + 1;
    p.Reconvert();
    return p;
}

bool TFieldMapForm::LoadFile() {
    if (FFileName.isEmpty())
        return true;
    if (FBytes.Bytes().isEmpty()) {
        QFile file(FFileName);
        if (!file.open(QIODevice::ReadOnly)) {
            QMessageBox::critical(this, windowTitle(), QStringLiteral("Cannot load \"%1\"").arg(FFileName));
            return false;
        }
        FBytes.Bytes() = file.readAll();
    }
    FRead = true;
    Oxa::WipeString(FText);
    try {
        FText = DecodeCsvBytes(FBytes.Bytes(), TCodePage(cbxEncoding->currentIndex()),
                               SeparatorFromName(cbxSeparator->currentText()));
    } catch (const ECsvEncodingError& e) {
        FCsv.WipeCells();
        FModel->Refresh();
        QMessageBox box(QMessageBox::Critical, windowTitle(), QStringLiteral("Wrong encoding. Try other."),
                        QMessageBox::Ok, this);
        box.setInformativeText(e.Message() + u'.');
        box.exec();
        return false;
    }
    ParseText();
    return true;
}

void TFieldMapForm::ParseText() {
    FCsv.WipeCells();
    FCsv.SetSeparator(SeparatorFromName(cbxSeparator->currentText()));
    FCsv.SetCSVText(FText);
    if (int(FColumnField.size()) < FCsv.MaxColCount())
        FColumnField.resize(FCsv.MaxColCount(), -1);
    FModel->Refresh();
}

void TFieldMapForm::FieldsChanged() {
    btnOK->setEnabled(std::any_of(FColumnField.begin(), FColumnField.end(), [](int f) { return f >= 0; }));
    FModel->Refresh();
    QHeaderView* header = gridMap->horizontalHeader();
    for (int column = 0; column < FModel->columnCount(); ++column) {
        gridMap->resizeColumnToContents(column);
        // A column with a field a little wider, so its label stands out.
        if (FieldOfColumn(column) >= 0)
            header->resizeSection(column, header->sectionSize(column) + 12);
    }
}

QMenu* TFieldMapForm::FieldMenu() {
    if (FFieldMenu)
        return FFieldMenu;
    FFieldMenu = new QMenu(this);
    const auto add = [](QMenu* menu, const QString& text, int code) { menu->addAction(text)->setData(code); };
    const auto label = [](TCsvField field) { return QString::fromLatin1(CsvFieldInfo(field).Label); };
    add(FFieldMenu, QStringLiteral("(none)"), CsvMenuNone);
    for (TCsvField field : {NameClm, DescriptionClm, AddressClm, LoginClm, PasswordClm, SiteClm})
        add(FFieldMenu, label(field), CsvFieldInfo(field).MenuCode);
    QMenu* notes = FFieldMenu->addMenu(QStringLiteral("No&te"));
    for (int n = 1; n <= 10; ++n)
        add(notes, label(NoteField(n)), CsvFieldInfo(NoteField(n)).MenuCode);
    QMenu* tags = FFieldMenu->addMenu(QStringLiteral("Ta&gs"));
    add(tags, label(TagsClm), CsvFieldInfo(TagsClm).MenuCode);
    for (int n = 2; n <= 5; ++n)
        add(tags, label(TagField(n)), CsvFieldInfo(TagField(n)).MenuCode);
    QMenu* secret = FFieldMenu->addMenu(QStringLiteral("Sec&ret Note"));
    for (int n = 1; n <= 10; ++n)
        add(secret, label(SecNoteField(n)), CsvFieldInfo(SecNoteField(n)).MenuCode);
    return FFieldMenu;
}

void TFieldMapForm::ShowFieldMenu(int column) {
    if (QAction* chosen = FieldMenu()->exec(QCursor::pos()))
        ApplyFieldMenuCode(column, chosen->data().toInt());
}

void TFieldMapForm::ShowRowMenu(int row) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("(none)"))->setData(CsvMenuClearRow);
    menu.addAction(QStringLiteral("&Start row"))->setData(CsvMenuStartRow);
    menu.addAction(QStringLiteral("&End row"))->setData(CsvMenuEndRow);
    if (QAction* chosen = menu.exec(QCursor::pos()))
        ApplyRowMenuCode(row, chosen->data().toInt());
}

void TFieldMapForm::ApplyFieldMenuCode(int column, int code) {
    if (column < 0)
        return;
    if (column >= int(FColumnField.size()))
        FColumnField.resize(column + 1, -1);
    if (code == CsvMenuNone) {
        FColumnField[column] = -1;
    } else {
        const int field = CsvFieldOfMenuCode(code);
        if (field < 0)
            return;
        // A column holds one field, a field one column.
        std::replace(FColumnField.begin(), FColumnField.end(), field, -1);
        FColumnField[column] = field;
    }
    FieldsChanged();
}

void TFieldMapForm::ApplyRowMenuCode(int row, int code) {
    if (code == CsvMenuStartRow) {
        FStartRow.SetVal(row);
        CheckRowBoxes(false);
    } else if (code == CsvMenuEndRow) {
        FEndRow.SetVal(row);
        CheckRowBoxes(true);
    } else if (code == CsvMenuClearRow) {
        if (FStartRow.Equal(row))
            FStartRow.Clear();
        if (FEndRow.Equal(row))
            FEndRow.Clear();
    }
    FModel->Refresh();
}

void TFieldMapForm::CheckRowBoxes(bool endEdited) {
    FStartRow.Refresh();
    FEndRow.Refresh();
    if (FStartRow.Val() == 0)
        FStartRow.Clear();
    if (FEndRow.Val() == 0)
        FEndRow.Clear();
    if (chbNoteTitles->isChecked()) {
        if (FStartRow.Equal(1))
            FStartRow.SetVal(2);
        if (FEndRow.Equal(1))
            FEndRow.SetVal(2);
    }
    if (!FStartRow.LessOrEqual(FEndRow)) {
        if (endEdited)
            FEndRow.Clear();
        else
            FStartRow.Clear();
    }
    FModel->Refresh();
}

void TFieldMapForm::ClearMap() {
    TCsvParamRec empty;
    empty.Init();
    empty.Separator = u',';
    SetParams(QString(), empty);
}

bool TFieldMapForm::LoadMap(const QString& fileName) {
    if (!QFileInfo::exists(fileName)) {
        QMessageBox::critical(this, windowTitle(), FileNotFoundText(fileName));
        return false;
    }
    FLastMapFolder = QFileInfo(fileName).absolutePath();
    TCsvParamRec params;
    QString error;
    const bool ok = ReadCsvMapFile(fileName, params, &error);
    if (!ok)
        QMessageBox::critical(this, windowTitle(), error);
    SetParams(QString(), params);
    return ok;
}

bool TFieldMapForm::SaveMap(const QString& fileName) {
    FLastMapFolder = QFileInfo(fileName).absolutePath();
    if (WriteCsvMapFile(fileName, GetParams()))
        return true;
    QMessageBox::critical(this, windowTitle(), QStringLiteral("Cannot write \"%1\"").arg(fileName));
    return false;
}

void TFieldMapForm::ChooseMapToLoad() {
    const QString fileName =
        QFileDialog::getOpenFileName(this, QString(), FLastMapFolder, QStringLiteral("MAP files (*.map)"));
    if (!fileName.isEmpty())
        LoadMap(fileName);
}

void TFieldMapForm::ChooseMapToSave() {
    QFileDialog dialog(this, QString(), FLastMapFolder, QStringLiteral("MAP files (*.map)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(CsvMapExtension);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        SaveMap(dialog.selectedFiles().constFirst());
}

void TFieldMapForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (FShown)
        return;
    FShown = true;
    move(x() + 200, y());
    // The window first, then the file.
    QTimer::singleShot(0, this, [this] {
        if (!FRead)
            LoadFile();
    });
}

bool TFieldMapForm::eventFilter(QObject* watched, QEvent* event) {
    // Enter in a row box applies the row rules rather than pressing OK.
    if ((watched == edtStartRow || watched == edtEndRow) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            CheckRowBoxes(watched == edtEndRow);
            return true;
        }
    }
    if (event->type() == QEvent::Paint && qobject_cast<QAbstractButton*>(watched) &&
        watched->parent() == gridMap) {
        auto* corner = static_cast<QWidget*>(watched);
        QStyleOptionHeader option;
        option.initFrom(corner);
        option.rect = corner->rect();
        option.text = QStringLiteral("Fields →\nR\\C");
        option.textAlignment = Qt::AlignCenter;
        QPainter painter(corner);
        corner->style()->drawControl(QStyle::CE_Header, &option, &painter, corner);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace Import
