#pragma once
// The window over a running import: current record, counters, progress and Abort.

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Import {

class TExportingStatus : public QDialog {
    Q_OBJECT
public:
    explicit TExportingStatus(QWidget* parent = nullptr);

    void Start(int count);
    // One more record started.
    void Advance();
    void ShowRecord(const QString& name);
    void ShowCounters(int ok, int errors);

    bool Aborted() const { return FAborted; }
    void SetAborted(bool value) { FAborted = value; }
    int Count() const { return FCount; }
    int Current() const { return FCurrent; }

    QLabel* stName = nullptr;
    QLabel* stCounter = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* stOK = nullptr;
    QLabel* stErrors = nullptr;
    // Records per second and the time left, once a few records tell.
    QLabel* stRate = nullptr;
    QPushButton* btnAbort = nullptr;

    // "12.5 records/s, about 1:20 left" after done of count records in seconds;
    // empty while too little is known.
    static QString RateText(int done, int count, double seconds);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int FCount = 0;
    int FCurrent = 0;
    bool FAborted = false;
    QElapsedTimer FStarted;
};

} // namespace Import
