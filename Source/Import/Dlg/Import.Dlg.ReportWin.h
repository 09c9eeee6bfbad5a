#pragma once
// The report of an import run as rich text: detail lines gathered during the
// run, the heading put before them at the end.

#include <QDialog>

#include <vector>

class QPushButton;
class QTextEdit;

namespace Import {

enum TReportStyle { rsPlain, rsBold, rsItalic, rsUnderline };

class TReportWin : public QDialog {
    Q_OBJECT
public:
    explicit TReportWin(QWidget* parent = nullptr);

    void Clear();
    // Appended to the details, or to the heading (shown first).
    void AddDetail(const QString& text, TReportStyle style = rsPlain);
    void AddHeading(const QString& text, TReportStyle style = rsPlain);
    // Shows heading and details in the window.
    void Render();
    QString PlainText() const;
    // Writes the report as plain UTF-8 text; false when the file cannot be written.
    bool SaveTo(const QString& filename) const;

    QTextEdit* reReport = nullptr;
    QPushButton* btnCopy = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnOK = nullptr;

private:
    struct TPiece {
        QString Text;
        TReportStyle Style;
    };
    std::vector<TPiece> FHeading;
    std::vector<TPiece> FDetails;
};

} // namespace Import
