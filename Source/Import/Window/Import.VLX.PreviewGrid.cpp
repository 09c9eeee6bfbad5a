#include "Import.VLX.PreviewGrid.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>

#include <cstdlib>

namespace Import {

namespace {
// Sideways movement within which a row's hint is not shown again.
constexpr int HintSlack = 30;
} // namespace

void TPreviewGrid::FitColumns() {
    if (!model())
        return;
    for (int column = 0; column + 1 < model()->columnCount(); ++column)
        resizeColumnToContents(column);
}

bool TPreviewGrid::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return TMarkTableView::viewportEvent(event);
    if (!FHintsEnabled || !model()) {
        QToolTip::hideText();
        return true;
    }
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const int row = index.isValid() && index.column() > 0 ? index.row() : -1;
    if (row >= 0 && row == FStoreGridIdx && std::abs(help->pos().x() - FStoreGridX) <= HintSlack)
        return true;
    const QString hint = model()->data(index.isValid() ? index : QModelIndex(), Qt::ToolTipRole).toString();
    QToolTip::showText(help->globalPos(), hint, viewport());
    FStoreGridIdx = row;
    FStoreGridX = help->pos().x();
    return true;
}

} // namespace Import
