#pragma once
// The busy cursor for the length of a scope, paused while the user is asked something.

#include <QApplication>

namespace Import {

class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

    // The normal cursor while a dialog waits for the user.
    class TPause {
    public:
        TPause() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
        ~TPause() { QApplication::restoreOverrideCursor(); }
        TPause(const TPause&) = delete;
        TPause& operator=(const TPause&) = delete;
    };
};

} // namespace Import
