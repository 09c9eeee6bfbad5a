#include "Import.VLX.MarkableModel.h"

namespace Import {

void TMarkableModel::SetHeaderMark(const QString& mark) {
    FHeaderMark = mark;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

void TMarkableModel::UpdateHeaderMark() {
    const int count = MarkableCount();
    int marked = 0;
    for (int row = 0; row < count; ++row)
        marked += IsMarked(row) ? 1 : 0;
    SetHeaderMark(marked == 0 ? MarkOff : marked == count ? MarkOn : MarkSome);
}

void TMarkableModel::ToggleAll() {
    const bool mark = FHeaderMark != MarkOn;
    const int count = MarkableCount();
    for (int row = 0; row < count; ++row)
        SetMarkedRow(row, mark);
    SetHeaderMark(mark ? MarkOn : MarkOff);
    if (count > 0)
        emit dataChanged(index(0, 0), index(count - 1, 0), {Qt::DisplayRole});
    emit MarksChanged();
}

void TMarkableModel::ToggleRow(int row) {
    if (row < 0 || row >= MarkableCount())
        return;
    SetMarkedRow(row, !IsMarked(row));
    RefreshRow(row);
    UpdateHeaderMark();
    emit MarksChanged();
}

void TMarkableModel::RefreshRow(int row) {
    emit dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::DisplayRole});
}

QString TMarkableModel::MarkText(int row) const {
    if (row >= MarkableCount())
        return QString();
    return IsMarked(row) ? MarkOn : MarkOff;
}

} // namespace Import
