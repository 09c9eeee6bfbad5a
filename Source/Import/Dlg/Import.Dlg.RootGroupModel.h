#pragma once
// Rows of the root-folder choice: mark, folder name, number of entries.

#include "Import.VLX.MarkableModel.h"

#include <QStringList>

#include <vector>

namespace Import {

struct TRootGroupRow {
    QString Name;
    QString Entries; // as shown in the third column
    bool Marked = true;
};

class TRootGroupModel : public TMarkableModel {
    Q_OBJECT
public:
    using TMarkableModel::TMarkableModel;

    void SetRows(std::vector<TRootGroupRow> rows, const QString& nameTitle);
    QStringList MarkedNames() const;

    int MarkableCount() const override { return int(FRows.size()); }
    bool IsMarked(int row) const override { return FRows.at(row).Marked; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    void SetMarkedRow(int row, bool marked) override { FRows.at(row).Marked = marked; }

private:
    std::vector<TRootGroupRow> FRows;
    QString FNameTitle;
};

} // namespace Import
