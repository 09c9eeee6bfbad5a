#include "Import.VLX.Application.h"

#include <QMessageBox>
#include <QWidget>

#include <cstdio>
#include <exception>

namespace Import {

namespace {

// True while a box is open: a fault that keeps recurring (one per paint, say)
// is only written out, so that boxes do not pile up.
bool Reporting = false;

void ShowFault(QWidget* owner, const QString& what) {
    const QString message = UnexpectedErrorText(what);
    if (Reporting) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        return;
    }
    Reporting = true;
    if (!owner)
        owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                  : QApplication::activeWindow();
    const QString title = owner && owner->window() ? owner->window()->windowTitle() : QString();
    QMessageBox::critical(owner, title.isEmpty() ? QApplication::applicationName() : title, message);
    Reporting = false;
}

// The text of the exception being handled.
QString CurrentFault() {
    try {
        throw;
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QString();
    }
}

} // namespace

QString UnexpectedErrorText(const QString& what) {
    return QStringLiteral("An unexpected error stopped the last action:\n%1\n\n"
                          "Nothing else was changed; you can go on working.")
        .arg(what.isEmpty() ? QStringLiteral("unknown error") : what);
}

bool RunGuarded(QWidget* owner, const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (...) {
        ShowFault(owner, CurrentFault());
        return false;
    }
}

TGuardedApplication::TGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TGuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowFault(nullptr, CurrentFault());
        return false;
    }
}

} // namespace Import
