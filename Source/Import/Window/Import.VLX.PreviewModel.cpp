#include "Import.VLX.PreviewModel.h"

#include "CommonLoader.h"
#include "Import.RevertClasses.h"
#include "ImportedRecord.h"

#include <QBrush>

#include <QHash>

namespace Import {

namespace {

// The last column: what the last run did with the record; empty before a run.
constexpr int ResultColumn = 4;

// A removal "sends" deletions: its records say so. A sent record names the place
// the run planned for it, which the Name column (kept as loaded) does not show.
QString ResultText(const TImportedRecord& record, bool removal) {
    const TSendResult& result = record.SendResult();
    switch (result.State) {
    case ssSent: {
        if (removal)
            return QStringLiteral("deleted");
        const TBoxAction& place = record.Action();
        if (place.Box.Name.isEmpty())
            return QStringLiteral("sent");
        return QStringLiteral("sent to ") +
               (place.Group.Name.isEmpty() ? place.Box.Name : place.Group.Name + QStringLiteral(" / ") + place.Box.Name);
    }
    case ssFailed:
        return QStringLiteral("failed: ") + result.Reason;
    case ssNotSent:
        return removal ? QStringLiteral("not deleted") : QStringLiteral("not sent");
    case ssNone:
        break;
    }
    return QString();
}

} // namespace

void TPreviewModel::Fill(const TCommonLoader* loader) {
    beginResetModel();
    FLoader = loader;
    FNames.clear();
    if (loader) {
        FNames.reserve(std::size_t(loader->Count()));
        // Records share few folders: each folder's path is built once.
        QHash<const TDirectory*, QString> paths;
        for (const auto& record : loader->ImportedRecords()) {
            const TDirectory* folder = record->Parent();
            auto path = paths.find(folder);
            if (path == paths.end())
                path = paths.insert(
                    folder, record->GridPath(folder ? folder->FullPath(0, QStringLiteral("-")) : QString()));
            FNames.push_back(u' ' + record->UnrepeatableName() + *path);
        }
    }
    endResetModel();
    UpdateHeaderMark();
    emit MarksChanged();
}

void TPreviewModel::SetColumnTitles(const QString& column2, const QString& column3) {
    FTitle2 = column2;
    FTitle3 = column3;
    emit headerDataChanged(Qt::Horizontal, 2, 3);
}

int TPreviewModel::RecordCount() const {
    return FLoader ? FLoader->Count() : 0;
}

bool TPreviewModel::IsMarked(int row) const {
    return FLoader->Record(row)->Marked();
}

void TPreviewModel::SetMarkedRow(int row, bool marked) {
    FLoader->Record(row)->SetMarked(marked);
}

int TPreviewModel::rowCount(const QModelIndex& parent) const {
    // An empty grid still shows one blank row under its header.
    return parent.isValid() ? 0 : qMax(1, RecordCount());
}

int TPreviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ResultColumn + 1;
}

QVariant TPreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= RecordCount())
        return role == Qt::ToolTipRole ? QVariant(PreviewMarkHint) : QVariant();
    const TImportedRecord& record = *FLoader->Record(index.row());
    if (index.column() == ResultColumn) {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return ResultText(record, dynamic_cast<const TRevertLoader*>(FLoader) != nullptr);
        if (role == Qt::ForegroundRole && record.SendResult().State == ssFailed)
            return QBrush(Qt::darkRed);
        return QVariant();
    }
    if (role == Qt::DisplayRole)
        return index.column() == 0   ? MarkText(index.row())
               : index.column() == 1 ? FNames.at(std::size_t(index.row()))
                                     : record.GetColumnValue(index.column());
    if (role == Qt::ToolTipRole)
        return index.column() == 0 ? PreviewMarkHint : record.InfoStr();
    return QVariant();
}

QVariant TPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::ToolTipRole)
        return PreviewMarkHint;
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return HeaderMark();
    case 1:
        return QStringLiteral(" Name (%1 records)").arg(RecordCount());
    case 2:
        return FTitle2;
    case 3:
        return FTitle3;
    case ResultColumn:
        return QStringLiteral(" Result");
    default:
        return QVariant();
    }
}

} // namespace Import
