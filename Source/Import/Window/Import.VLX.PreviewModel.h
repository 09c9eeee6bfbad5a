#pragma once
// The preview grid's rows: one per record of the current loader, computed only
// when the view asks, so a fill costs the same for ten or 100,000 records.

#include "Import.VLX.MarkableModel.h"

#include <QString>

#include <vector>

namespace Import {

class TCommonLoader;

// Shown over the header, the mark column and below the last record.
inline const QString PreviewMarkHint =
    QStringLiteral("Press Space key or click in the left column to select/deselect item");

class TPreviewModel : public TMarkableModel {
    Q_OBJECT
public:
    using TMarkableModel::TMarkableModel;

    // Shows the loader's flat list (none: an empty grid).
    void Fill(const TCommonLoader* loader);
    void SetColumnTitles(const QString& column2, const QString& column3);
    int RecordCount() const;

    int MarkableCount() const override { return RecordCount(); }
    bool IsMarked(int row) const override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    void SetMarkedRow(int row, bool marked) override;

private:
    const TCommonLoader* FLoader = nullptr;
    // Each record's name and place as loaded. Planning an import renames folders
    // and moves records for the targets it builds; the grid keeps showing the source.
    std::vector<QString> FNames;
    QString FTitle2 = QStringLiteral(" Tags");
    QString FTitle3 = QStringLiteral(" Notes");
};

} // namespace Import
