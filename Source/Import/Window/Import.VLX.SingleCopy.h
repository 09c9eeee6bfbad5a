#pragma once
// One running copy per user: the first copy listens on a local socket named
// after its main window class and the user; a later start asks it to come to
// the front, hands it the file it was started with, and ends.

#include <QObject>
#include <QString>

class QLocalServer;
class QWidget;

namespace Import {

class TSingleCopy : public QObject {
    Q_OBJECT
public:
    explicit TSingleCopy(const QString& name = DefaultName(), QObject* parent = nullptr);
    ~TSingleCopy() override;

    // "TMainImportWin5-<user>".
    static QString DefaultName();

    // True when another copy runs; it has been asked to raise its window and,
    // when a file is given (an absolute path), to open it.
    bool RaiseRunningCopy(const QString& file = QString()) const;
    // Starts answering later starts by raising the window; false when the name
    // cannot be taken.
    bool Listen(QWidget* window);

signals:
    void RaiseRequested();
    // A later start's file. Queued, so that whatever opens it runs outside the
    // socket's handler.
    void OpenRequested(const QString& file);

private:
    QString FName;
    QLocalServer* FServer = nullptr;
};

} // namespace Import
