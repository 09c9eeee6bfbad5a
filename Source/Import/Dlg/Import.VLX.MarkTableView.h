#pragma once
// A table view over a TMarkableModel: whole-row selection, marking by a click
// on the first header cell, a click in the first column, or Space.

#include <QTableView>

namespace Import {

class TMarkableModel;

class TMarkTableView : public QTableView {
    Q_OBJECT
public:
    explicit TMarkTableView(QWidget* parent = nullptr);

    TMarkableModel* MarkableModel() const;
    // Off while a long task runs.
    bool MarkingEnabled() const { return FMarkingEnabled; }
    void SetMarkingEnabled(bool value) { FMarkingEnabled = value; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void HeaderClicked(int section);

    bool FMarkingEnabled = true;
};

} // namespace Import
