/*
 * Shows a small stay-on-top window that counts records while a load runs. The caller calls Start
 * once, Inc once per record, then Stop. Inc updates the label every time, but forces a repaint
 * only when RepaintEveryMs have passed since the last one. It measures that with the FLastPaint
 * timer, which ShowNow restarts and Stop invalidates.
 */
#include "Import.Dlg.KPLoading.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace Import {

namespace {
// Milliseconds the final count stays on screen after a load without error.
constexpr int KeepShownMs = 700;
// Painting for every one of many thousand records would cost more than the load.
constexpr int RepaintEveryMs = 40;
} // namespace

TXmlLoadingStatus::TXmlLoadingStatus(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Loading records from KeePass"));
    labOK = new QLabel(QStringLiteral("Loaded:"), this);
    Loaded = new QLabel(QStringLiteral("0"), this);
    Loaded->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Loaded->setMinimumWidth(80);
    stBytes = new QLabel(QStringLiteral("records"), this);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(labOK);
    layout->addWidget(Loaded);
    layout->addWidget(stBytes);
}

void TXmlLoadingStatus::ShowNow() {
    show();
    // repaint paints at once instead of waiting for the event loop, which a loading loop may not
    // reach between records.
    repaint();
    FLastPaint.start();
}

void TXmlLoadingStatus::Start() {
    Loaded->clear();
    FCount = 0;
    ShowNow();
}

void TXmlLoadingStatus::Inc() {
    ++FCount;
    Loaded->setText(QString::number(FCount));
    // An invalid timer (before Start or after Stop) forces a paint; with records every 10 ms,
    // every fourth one repaints.
    if (!FLastPaint.isValid() || FLastPaint.elapsed() >= RepaintEveryMs)
        ShowNow();
}

void TXmlLoadingStatus::Stop(bool error) {
    FLastPaint.invalidate();
    if (!error) {
        ShowNow();
        QEventLoop wait;
        QTimer::singleShot(KeepShownMs, &wait, &QEventLoop::quit);
        // Excluding user input lets the window paint and the timer fire, while clicks and keys
        // wait until the pause ends.
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    hide();
}

} // namespace Import
