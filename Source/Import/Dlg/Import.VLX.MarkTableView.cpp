#include "Import.VLX.MarkTableView.h"

#include "Import.VLX.MarkableModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace Import {

TMarkTableView::TMarkTableView(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->hide();
    // Rows of one height let the view skip measuring them: large lists stay instant.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TMarkTableView::HeaderClicked);
}

TMarkableModel* TMarkTableView::MarkableModel() const {
    return qobject_cast<TMarkableModel*>(model());
}

void TMarkTableView::HeaderClicked(int section) {
    if (section == 0 && FMarkingEnabled && MarkableModel())
        MarkableModel()->ToggleAll();
}

void TMarkTableView::mousePressEvent(QMouseEvent* event) {
    QTableView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && index.column() == 0 && FMarkingEnabled &&
        MarkableModel())
        MarkableModel()->ToggleRow(index.row());
}

void TMarkTableView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (FMarkingEnabled && MarkableModel() && currentIndex().isValid())
            MarkableModel()->ToggleRow(currentIndex().row());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace Import
