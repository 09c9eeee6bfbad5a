#pragma once
// Window tests: the application object, and a driver that answers the modal
// dialogs of a chain one after another while the code under test waits in them.

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

namespace guitest {

// The one application object of the test program.
QApplication& App();

class TModalDriver : public QObject {
public:
    TModalDriver();
    ~TModalDriver() override;

    // The next modal window must be a T; act answers it.
    template <class T> void Expect(const QString& what, std::function<void(T*)> act) {
        FSteps.push_back({what, [](QWidget* w) { return qobject_cast<T*>(w) != nullptr; },
                          [act](QWidget* w) { act(qobject_cast<T*>(w)); }});
    }
    // The next modal window is a message box whose text contains part; it is
    // answered with the button.
    void ExpectMessage(const QString& part, QMessageBox::StandardButton button);
    // Answers every T that shows up between the expected steps.
    template <class T> void Always(std::function<void(T*)> act) {
        FStanding.push_back({QString(), [](QWidget* w) { return qobject_cast<T*>(w) != nullptr; },
                             [act](QWidget* w) { act(qobject_cast<T*>(w)); }});
    }

    // Every step met; a step given up on (see Failure) is not done.
    bool Done() const { return FSteps.empty() && FFailure.isEmpty(); }
    // What was answered, and what went wrong (a step not met in time).
    const QStringList& Log() const { return FLog; }
    const QString& Failure() const { return FFailure; }

private:
    struct TStep {
        QString What;
        std::function<bool(QWidget*)> Matches;
        std::function<void(QWidget*)> Act;
    };
    void Tick();

    std::deque<TStep> FSteps;
    std::vector<TStep> FStanding;
    QTimer FTimer;
    QPointer<QWidget> FLast;
    bool FLastGone = true;
    int FIdleTicks = 0;
    QStringList FLog;
    QString FFailure;
};

// Runs the event loop until done() or the time is up.
bool WaitFor(const std::function<bool()>& done, int milliseconds = 20000);

} // namespace guitest
