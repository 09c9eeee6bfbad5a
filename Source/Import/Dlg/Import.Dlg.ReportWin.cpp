/*
 * Collects report text as two lists of styled pieces, heading and details, and shows them in a
 * read-only rich text view. AddHeading and AddDetail only store pieces. Nothing is visible until
 * Render writes every heading piece, then every detail piece, so a heading added last still shows
 * first. Copy and Save take the view's plain text, so they reflect the last Render.
 */
#include "Import.Dlg.ReportWin.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace Import {

TReportWin::TReportWin(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Report"));
    reReport = new QTextEdit(this);
    reReport->setReadOnly(true);
    // A tab stop is eight widths of a space in the view's font: 7 px per space gives 56 px.
    reReport->setTabStopDistance(reReport->fontMetrics().horizontalAdvance(u' ') * 8);
    btnCopy = new QPushButton(QStringLiteral("&Copy to Clipboard"), this);
    btnSave = new QPushButton(QStringLiteral("&Save..."), this);
    btnSave->setToolTip(QStringLiteral("Saves the report to a text file"));
    btnOK = new QPushButton(QStringLiteral("O&K"), this);
    btnOK->setDefault(true);
    connect(btnCopy, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(PlainText());
        // Three beeps confirm the copy, since nothing in the window changes.
        for (int beep = 0; beep < 3; ++beep)
            QApplication::beep();
    });
    connect(btnSave, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save Report"),
                                                          QStringLiteral("VlxImporter report.txt"),
                                                          QStringLiteral("Text files (*.txt)"));
        // An empty name means the save dialog was cancelled, so only a failed write shows an
        // error.
        if (!file.isEmpty() && !SaveTo(file))
            QMessageBox::critical(this, windowTitle(), QStringLiteral("Cannot write \"%1\".").arg(file));
    });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCopy);
    buttons->addWidget(btnSave);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(reReport, 1);
    layout->addLayout(buttons);
    resize(640, 480);
}

void TReportWin::Clear() {
    FHeading.clear();
    FDetails.clear();
    // Also empties the view, so the window shows nothing until the next Render.
    reReport->clear();
}

void TReportWin::AddDetail(const QString& text, TReportStyle style) {
    FDetails.push_back({text, style});
}

void TReportWin::AddHeading(const QString& text, TReportStyle style) {
    FHeading.push_back({text, style});
}

void TReportWin::Render() {
    // Cleared first so repeated Render calls do not double the text.
    reReport->clear();
    QTextCursor cursor(reReport->document());
    // Heading pieces come first, then details, each in the order they were added.
    for (const auto* pieces : {&FHeading, &FDetails})
        for (const TPiece& piece : *pieces) {
            QTextCharFormat format;
            // Each piece carries one style; rsPlain leaves it neither bold, italic nor underlined.
            format.setFontWeight(piece.Style == rsBold ? QFont::Bold : QFont::Normal);
            format.setFontItalic(piece.Style == rsItalic);
            format.setFontUnderline(piece.Style == rsUnderline);
            // Carriage returns are removed, so CRLF ends show as single breaks; pieces are joined
            // with nothing between them, so any line break must be in the text.
            cursor.insertText(QString(piece.Text).remove(u'\r'), format);
        }
}

QString TReportWin::PlainText() const {
    return reReport->toPlainText();
}

bool TReportWin::SaveTo(const QString& filename) const {
    // Written whole or not at all: an earlier report of that name is not left half overwritten.
    QSaveFile file(filename);
    // write returns -1 on failure, hence the >= 0 test; the && chain stops at the first failing
    // step, so commit is reached only after a successful open and write, and Text mode writes each
    // \n as the platform's line end.
    return file.open(QIODevice::WriteOnly | QIODevice::Text) && file.write(PlainText().toUtf8()) >= 0 &&
           file.commit();
}

} // namespace Import
