#pragma once
// A table whose first column marks rows: the header cell toggles every row,
// a row's cell toggles that row. Shared by the preview grid and the
// root-folder choice.

#include <QAbstractTableModel>
#include <QString>

namespace Import {

// The texts of the mark column.
inline const QString MarkOn = QStringLiteral(" (\u2714)");
inline const QString MarkOff = QStringLiteral(" (  )");
// The header over rows of which some are marked and some not.
inline const QString MarkSome = QStringLiteral(" (\u2013)");
// The header before anything was loaded.
inline const QString MarkNone = QStringLiteral(" [  ]");

class TMarkableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Rows that can be marked; rows past them are filler.
    virtual int MarkableCount() const = 0;
    virtual bool IsMarked(int row) const = 0;

    const QString& HeaderMark() const { return FHeaderMark; }
    void SetHeaderMark(const QString& mark);
    // The header shows whether all, none or some of the rows are marked.
    void UpdateHeaderMark();
    // Every row gets the opposite of what the header shows.
    void ToggleAll();
    void ToggleRow(int row);
    // Repaints a row whose mark was changed elsewhere.
    void RefreshRow(int row);

signals:
    void MarksChanged();

protected:
    virtual void SetMarkedRow(int row, bool marked) = 0;
    // The mark text of a row, empty for filler rows.
    QString MarkText(int row) const;

private:
    QString FHeaderMark = MarkNone;
};

} // namespace Import
