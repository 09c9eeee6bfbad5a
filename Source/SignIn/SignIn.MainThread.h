#pragma once
// Runs work on the thread of a context object and waits for it: dialogs that
// the client raises from a worker thread must run on the main thread.

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <functional>

namespace SignIn {

inline void RunOnThreadOf(QObject* context, const std::function<void()>& work) {
    if (QThread::currentThread() == context->thread())
        work();
    else
        QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection);
}

} // namespace SignIn
