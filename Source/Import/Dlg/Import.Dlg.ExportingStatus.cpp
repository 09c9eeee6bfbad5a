#include "Import.Dlg.ExportingStatus.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>

namespace Import {

TExportingStatus::TExportingStatus(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Importing"));
    stName = new QLabel(this);
    stName->setMinimumWidth(360);
    stCounter = new QLabel(this);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    stOK = new QLabel(this);
    stErrors = new QLabel(this);
    stRate = new QLabel(this);
    btnAbort = new QPushButton(QStringLiteral("Abort"), this);
    connect(btnAbort, &QPushButton::clicked, this, [this] { FAborted = true; });

    auto* grid = new QGridLayout(this);
    grid->addWidget(stName, 0, 0, 1, 4);
    grid->addWidget(stRate, 1, 0, 1, 3);
    grid->addWidget(stCounter, 1, 3, Qt::AlignRight);
    grid->addWidget(ProgressBar, 2, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("OK:"), this), 3, 0);
    grid->addWidget(stOK, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Error:"), this), 4, 0);
    grid->addWidget(stErrors, 4, 1);
    grid->addWidget(btnAbort, 4, 3);
}

void TExportingStatus::Start(int count) {
    FCount = count;
    FCurrent = 0;
    ProgressBar->setValue(0);
    stName->clear();
    stCounter->clear();
    stOK->clear();
    stErrors->clear();
    stRate->clear();
    FStarted.start();
}

void TExportingStatus::Advance() {
    if (FCurrent < FCount)
        ++FCurrent;
    if (FCount > 0)
        ProgressBar->setValue(qMin(100, (FCurrent * 100 + 100) / FCount));
    stCounter->setText(QStringLiteral("%1/%2").arg(FCurrent).arg(FCount));
    // The record just started is not done yet.
    stRate->setText(RateText(FCurrent - 1, FCount, FStarted.elapsed() / 1000.0));
}

QString TExportingStatus::RateText(int done, int count, double seconds) {
    // Fewer records or less time than this give a rate that jumps about.
    if (done < 3 || seconds < 1.0)
        return QString();
    const double rate = done / seconds;
    const int left = int(std::ceil((count - done) / rate));
    return QStringLiteral("%1 records/s, about %2:%3 left")
        .arg(rate, 0, 'f', rate < 10 ? 1 : 0)
        .arg(left / 60)
        .arg(left % 60, 2, 10, QLatin1Char('0'));
}

void TExportingStatus::ShowRecord(const QString& name) {
    stName->setText(name);
}

void TExportingStatus::ShowCounters(int ok, int errors) {
    stOK->setText(QString::number(ok));
    stErrors->setText(QString::number(errors));
}

void TExportingStatus::closeEvent(QCloseEvent* event) {
    // The title bar's close button would only hide the window while the records
    // go on being sent: it asks to abort, as Abort does.
    if (!isVisible()) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    FAborted = true;
}

void TExportingStatus::keyPressEvent(QKeyEvent* event) {
    // Escape must not close the window under a running import; Abort is the way out.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

} // namespace Import
