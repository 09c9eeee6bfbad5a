#pragma once
// One running copy per user: the first copy listens on a local socket named
// after its main window class and the user; a later start asks it to come to
// the front and ends.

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

    // True when another copy runs; it has been asked to raise its window.
    bool RaiseRunningCopy() const;
    // Starts answering later starts by raising the window; false when the name
    // cannot be taken.
    bool Listen(QWidget* window);

signals:
    void RaiseRequested();

private:
    QString FName;
    QLocalServer* FServer = nullptr;
};

} // namespace Import
