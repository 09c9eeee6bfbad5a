#include "GuiTestSupport.h"

#include "Import.VLX.Application.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTest>

namespace guitest {

namespace {
constexpr int TickMs = 25;
// A step not met within this many ticks fails the chain (and unwinds it).
constexpr int GiveUpTicks = 30000 / TickMs;
} // namespace

QApplication& App() {
    static int argc = 1;
    static char name[] = "test_gui";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own globals go first, and an application
    // object destroyed after them crashes. The program's own kind, so that a
    // fault escaping a click ends as the program's error box here too.
    static QApplication* const app = new Import::TGuardedApplication(argc, argv);
    return *app;
}

TModalDriver::TModalDriver() {
    connect(&FTimer, &QTimer::timeout, this, &TModalDriver::Tick);
    FTimer.start(TickMs);
}

TModalDriver::~TModalDriver() = default;

void TModalDriver::ExpectMessage(const QString& part, QMessageBox::StandardButton button) {
    FSteps.push_back({QStringLiteral("message \"%1\"").arg(part),
                      [part](QWidget* w) {
                          auto* box = qobject_cast<QMessageBox*>(w);
                          return box && box->text().contains(part);
                      },
                      [button](QWidget* w) {
                          if (QAbstractButton* b = qobject_cast<QMessageBox*>(w)->button(button))
                              b->click();
                      }});
}

void TModalDriver::Tick() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != FLast || (FLast && !FLast->isVisible()))
        FLastGone = true;
    if (!modal || (modal == FLast && !FLastGone)) {
        ++FIdleTicks;
    } else {
        auto answer = [&](TStep& step) {
            FLog << step.What;
            FLast = modal;
            FLastGone = false;
            FIdleTicks = 0;
            // Answered from a fresh timer: an answer that opens the next modal
            // window must not keep this ticker from running inside it.
            QTimer::singleShot(0, this, [act = step.Act, target = QPointer<QWidget>(modal)] {
                if (target)
                    act(target);
            });
        };
        if (!FSteps.empty() && FSteps.front().Matches(modal)) {
            TStep step = std::move(FSteps.front());
            FSteps.pop_front();
            answer(step);
            return;
        }
        for (TStep& standing : FStanding)
            if (standing.Matches(modal)) {
                TStep copy = standing;
                copy.What = QStringLiteral("(always) ") + modal->metaObject()->className();
                answer(copy);
                return;
            }
        ++FIdleTicks;
    }
    if (FIdleTicks > GiveUpTicks && FFailure.isEmpty() && !FSteps.empty()) {
        FFailure = QStringLiteral("waited in vain for: %1 (modal: %2)")
                       .arg(FSteps.front().What, modal ? QString::fromLatin1(modal->metaObject()->className())
                                                       : QStringLiteral("none"));
        FSteps.clear();
    }
    // After a failure every modal window is closed so the code under test returns.
    if (!FFailure.isEmpty())
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
}

bool WaitFor(const std::function<bool()>& done, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(20);
    return done();
}

} // namespace guitest

// Under LeakSanitizer: fontconfig keeps a cache of its own for the life of the
// process, which the sanitizer reports at exit.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
