#pragma once
// The Field Map window: shows the CSV file in a grid and lets the user give
// columns their record fields, choose separator, encoding, the rows to read and
// note titles, and load or save the map as a file.

#include "CSV.Document.h"
#include "Import.Csv.Files.h"
#include "Oxa.Wipe.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

namespace Import {

// A row number bound to its edit box; an empty box is no row.
class TEditRow {
public:
    TEditRow(QLineEdit* edit, bool ended);

    std::int32_t Val() const { return FValue; }
    // CsvRowsToTheEnd (end row) or a negative value empty the box; 0 changes nothing.
    void SetVal(std::int32_t value);
    bool Empty() const;
    // Reads the box: its integer, or -1.
    void Refresh();
    void Clear();
    void Inc() { SetVal(FValue + 1); }
    bool Equal(std::int32_t row) const { return FValue == row; }
    bool Equal(const TEditRow& other) const { return FValue == other.FValue; }
    // True when either row is empty.
    bool LessOrEqual(const TEditRow& other) const;
    bool GreatOrEqual(const TEditRow& other) const;
    QLineEdit* Edit() const { return FEdit; }

private:
    QLineEdit* FEdit;
    std::int32_t FValue = -1;
    bool FEnded;
};

class TFieldMapForm;

// The grid's content: CSV rows with passwords masked, rows outside the
// import region muted, the titles row highlighted.
class TFieldMapModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TFieldMapModel(TFieldMapForm* form);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Everything changed (file, separator, fields or rows).
    void Refresh();
    void SetFocused(const QModelIndex& index);

private:
    TFieldMapForm* FForm;
    QModelIndex FFocused;
};

class TFieldMapForm : public QDialog {
    Q_OBJECT
public:
    explicit TFieldMapForm(QWidget* parent = nullptr);
    ~TFieldMapForm() override;

    // The file (read at the first idle moment after showing, or by LoadFile) and the map to show.
    void SetParams(const QString& csvFileName, const TCsvParamRec& params);
    TCsvParamRec GetParams() const;
    const TCSVFile& Csv() const { return FCsv; }

    // Reads the file in the chosen encoding and fills the grid; false (after the
    // "Wrong encoding. Try other." box) when it cannot be decoded.
    bool LoadFile();
    // What the field menu and the row menu do.
    void ApplyFieldMenuCode(int column, int code);
    void ApplyRowMenuCode(int row, int code);
    // "Load map..." and "Save map..." once the file is chosen.
    bool LoadMap(const QString& fileName);
    bool SaveMap(const QString& fileName);
    void ClearMap();

    // The folder the map dialogs start in; updated by them.
    const QString& LastMapFolder() const { return FLastMapFolder; }
    void SetLastMapFolder(const QString& folder) { FLastMapFolder = folder; }

    // Column (0-based) of a field, or -1; field of a column, or -1.
    int ColumnOfField(TCsvField field) const;
    int FieldOfColumn(int column) const;
    // Header texts of the top fixed row and of the row numbers.
    QString FieldHeader(int column) const;
    QString RowHeader(int row) const;
    int DataColumnCount() const;
    int DataRowCount() const;
    std::int32_t StartRow() const { return FStartRow.Val(); }
    std::int32_t EndRow() const { return FEndRow.Val(); }

    QLabel* labLegend = nullptr;
    QTableView* gridMap = nullptr;
    QComboBox* cbxSeparator = nullptr;
    QComboBox* cbxEncoding = nullptr;
    QCheckBox* chbNoteTitles = nullptr;
    QGroupBox* grpRegion = nullptr;
    QLineEdit* edtStartRow = nullptr;
    QLineEdit* edtEndRow = nullptr;
    QPushButton* btnLoadMap = nullptr;
    QPushButton* btnSaveMap = nullptr;
    QPushButton* btnClearMap = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TFieldMapModel;
    QMenu* FieldMenu();
    void ShowFieldMenu(int column);
    void ShowRowMenu(int row);
    // The row rules after a row box changed (endEdited: the end row box).
    void CheckRowBoxes(bool endEdited);
    void ParseText();
    void FieldsChanged();
    void ChooseMapToLoad();
    void ChooseMapToSave();
    void ForgetFile();

    QString FFileName;
    Oxa::WipedBytes FBytes;
    QString FText;
    TCSVFile FCsv;
    bool FRead = false;
    bool FShown = false;
    std::vector<int> FColumnField; // per data column: field or -1
    TEditRow FStartRow;
    TEditRow FEndRow;
    TFieldMapModel* FModel = nullptr;
    QMenu* FFieldMenu = nullptr;
    QString FLastMapFolder;
};

} // namespace Import
