#pragma once
// Asks for the password column before the field map shows the file, so that
// the passwords are hidden there from the start.

#include <QDialog>
#include <QString>

#include <vector>

class QButtonGroup;
class QLabel;
class QPushButton;

namespace Import {

class TPswdColDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPswdColDlg(QWidget* parent = nullptr);

    // The chosen letter "A" to "Z", or empty for none.
    QString GetSelectedClm() const;
    // Selects a letter's button ("" or anything else: "@ None @").
    void Select(const QString& letter);

    QLabel* labIntro = nullptr;
    // A to Z in alphabetical order.
    std::vector<QPushButton*> btnLetters;
    QPushButton* btnNone = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Letter keys pick their button, Space and Page Down "@ None @".
    bool HandleKey(QKeyEvent* event);
    void SelectButton(QPushButton* button);

    QButtonGroup* FGroup = nullptr;
    QPushButton* FMarked = nullptr; // the letter button carrying the accelerator mark
};

} // namespace Import
