#include "Import.Dlg.RootGroupModel.h"

namespace Import {

void TRootGroupModel::SetRows(std::vector<TRootGroupRow> rows, const QString& nameTitle) {
    beginResetModel();
    FRows = std::move(rows);
    FNameTitle = nameTitle;
    endResetModel();
    SetHeaderMark(MarkOn);
}

QStringList TRootGroupModel::MarkedNames() const {
    QStringList names;
    for (const TRootGroupRow& row : FRows)
        if (row.Marked)
            names << row.Name;
    return names;
}

int TRootGroupModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FRows.size());
}

int TRootGroupModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant TRootGroupModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= MarkableCount())
        return QVariant();
    const TRootGroupRow& row = FRows.at(index.row());
    switch (index.column()) {
    case 0:
        return MarkText(index.row());
    case 1:
        return row.Name;
    default:
        return row.Entries;
    }
}

QVariant TRootGroupModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return HeaderMark();
    case 1:
        return FNameTitle;
    default:
        return QStringLiteral("NoE");
    }
}

} // namespace Import
