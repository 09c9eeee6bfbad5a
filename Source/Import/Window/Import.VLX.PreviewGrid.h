#pragma once
// The preview grid: the mark table with the record hints. A record's hint
// stays put while the pointer moves along the same row.

#include "Import.VLX.MarkTableView.h"

namespace Import {

class TPreviewGrid : public TMarkTableView {
    Q_OBJECT
public:
    using TMarkTableView::TMarkTableView;

    // Off while a long task or an import runs.
    void SetHintsEnabled(bool value) { FHintsEnabled = value; }
    // Sizes the columns to what is visible (cheap for any number of rows).
    void FitColumns();

protected:
    bool viewportEvent(QEvent* event) override;

private:
    bool FHintsEnabled = true;
    int FStoreGridIdx = -1;
    int FStoreGridX = -1;
};

} // namespace Import
