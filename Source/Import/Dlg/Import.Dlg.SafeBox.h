#pragma once
// The import destination: a Safe Box, or (for groups) a Safe Box Group, chosen
// from the server's list.

#include "ImportMethod.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace Import {

class TSafeBoxDialog : public QDialog {
    Q_OBJECT
public:
    // Back ends the dialog with this result.
    static constexpr int BackResult = 2;

    TSafeBoxDialog(bool groups, QWidget* parent = nullptr);

    // Lets the user pick from the server's list; false when nothing was chosen.
    std::function<bool(TContainerChoice& choice)> OnChoose;

    void SetChoice(const TContainerChoice& choice);
    const TContainerChoice& Choice() const { return FChoice; }

    QLineEdit* edtTarget = nullptr;
    QPushButton* btnList = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnBack = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Choose();

    TContainerChoice FChoice;
};

} // namespace Import
