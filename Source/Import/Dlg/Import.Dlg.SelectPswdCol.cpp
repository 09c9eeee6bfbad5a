#include "Import.Dlg.SelectPswdCol.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Import {

namespace {

const char* const IntroText =
    "First, select the password column to ensure the privacy of your sensitive data. This column will be "
    "hidden in the next Field Map dialog.\r\n\r\nIf you know the password column, double-click the letter "
    "button to select it.\r\nIf not, go ahead by clicking OK.";

// The keyboard's rows, each set off a little more to the right.
const char* const KeyRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};

} // namespace

TPswdColDlg::TPswdColDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Password Column"));
    labIntro = new QLabel(
        QString::fromLatin1(IntroText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
    labIntro->setWordWrap(true);

    FGroup = new QButtonGroup(this);
    FGroup->setExclusive(true);
    btnLetters.resize(26);
    auto* keys = new QGridLayout;
    keys->setSpacing(4);
    for (int row = 0; row < 3; ++row) {
        const QByteArray letters(KeyRows[row]);
        for (int i = 0; i < letters.size(); ++i) {
            auto* button = new QPushButton(QString(QChar(letters[i])), this);
            button->setCheckable(true);
            button->setFixedWidth(36);
            button->setAutoDefault(false);
            button->installEventFilter(this);
            FGroup->addButton(button);
            btnLetters[letters[i] - 'A'] = button;
            // Two grid columns per key, so each row can start half a key further right.
            keys->addWidget(button, row, row + 2 * i, 1, 2);
        }
    }
    btnNone = new QPushButton(QStringLiteral("@ None @"), this);
    btnNone->setCheckable(true);
    btnNone->setAutoDefault(false);
    btnNone->installEventFilter(this);
    FGroup->addButton(btnNone);
    keys->addWidget(btnNone, 3, 4, 1, 12);
    btnNone->setChecked(true);
    connect(FGroup, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* button) { SelectButton(static_cast<QPushButton*>(button)); });

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labIntro);
    layout->addLayout(keys);
    layout->addLayout(buttons);
}

QString TPswdColDlg::GetSelectedClm() const {
    for (int i = 0; i < 26; ++i)
        if (btnLetters[i]->isChecked())
            return QString(QChar(u'A' + i));
    return QString();
}

void TPswdColDlg::Select(const QString& letter) {
    const int index = letter.size() == 1 ? letter[0].toUpper().unicode() - u'A' : -1;
    SelectButton(index >= 0 && index < 26 ? btnLetters[index] : btnNone);
}

void TPswdColDlg::SelectButton(QPushButton* button) {
    button->setChecked(true);
    button->setFocus();
    // The chosen letter is underlined through its accelerator mark.
    if (FMarked && FMarked != button)
        FMarked->setText(FMarked->text().remove(u'&'));
    FMarked = nullptr;
    if (button != btnNone) {
        button->setText(u'&' + button->text().remove(u'&'));
        FMarked = button;
    }
}

bool TPswdColDlg::HandleKey(QKeyEvent* event) {
    const int key = event->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        SelectButton(btnLetters[key - Qt::Key_A]);
        return true;
    }
    if (key == Qt::Key_Space || key == Qt::Key_PageDown) {
        SelectButton(btnNone);
        return true;
    }
    return false;
}

bool TPswdColDlg::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button && event->type() == QEvent::MouseButtonDblClick) {
        SelectButton(button);
        accept();
        return true;
    }
    // Space would otherwise press the focused letter.
    if (button && event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TPswdColDlg::keyPressEvent(QKeyEvent* event) {
    if (!HandleKey(event))
        QDialog::keyPressEvent(event);
}

} // namespace Import
