#pragma once
// Faults that escape the handling of a click or a load: shown in an error box
// instead of ending the program, so the window stays usable and its settings
// are still written when it closes.
//
// Qt's own code is built without exception support: an exception that unwinds
// through it skips its clean-up. The window therefore catches where its actions
// start (RunGuarded); the application object is the backstop for the rest.

#include <QApplication>

#include <functional>

namespace Import {

// Runs action; an exception it throws is shown in the program's error box over
// owner, and false returned.
bool RunGuarded(QWidget* owner, const std::function<void()>& action);

// The text of the error box for an exception's own text.
QString UnexpectedErrorText(const QString& what);

class TGuardedApplication : public QApplication {
public:
    TGuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace Import
