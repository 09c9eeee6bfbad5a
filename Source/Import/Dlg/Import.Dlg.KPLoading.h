#pragma once
// The small window counting the records while a KeePass file loads.

#include <QDialog>
#include <QElapsedTimer>

class QLabel;

namespace Import {

class TXmlLoadingStatus : public QDialog {
    Q_OBJECT
public:
    explicit TXmlLoadingStatus(QWidget* parent = nullptr);

    void Start();
    void Inc();
    // Without an error the final count stays readable for a moment first.
    void Stop(bool error);
    int Count() const { return FCount; }

    QLabel* labOK = nullptr;
    QLabel* Loaded = nullptr;
    QLabel* stBytes = nullptr;

private:
    void ShowNow();

    int FCount = 0;
    QElapsedTimer FLastPaint;
};

} // namespace Import
