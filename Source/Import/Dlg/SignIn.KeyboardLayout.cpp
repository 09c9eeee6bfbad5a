#include "SignIn.KeyboardLayout.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QLocale>

namespace SignIn {

namespace {

QLocale ActiveLocale() {
    const QInputMethod* input = QGuiApplication::inputMethod();
    return input ? input->locale() : QLocale::system();
}

std::uint32_t NumberOf(const QLocale& locale) {
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return 0;
    return (std::uint32_t(locale.territory()) << 16) | std::uint32_t(locale.language());
}

} // namespace

void ReadKeyboardLayout(std::uint32_t& number, QString& name, QString& code) {
    const QLocale locale = ActiveLocale();
    number = NumberOf(locale);
    code = QStringLiteral("??");
    name = QStringLiteral("Unknown Keyboard Layout");
    if (number == 0)
        return;
    code = locale.name().left(2).toUpper();
    name = QLocale::languageToString(locale.language());
    if (locale.territory() != QLocale::AnyTerritory)
        name += QStringLiteral(" (") + QLocale::territoryToString(locale.territory()) + u')';
}

bool SelectKeyboardLayout(std::uint32_t number) {
    return number == 0 || number == NumberOf(ActiveLocale());
}

TKeyboardIndicator::TKeyboardIndicator(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("stKeybLang"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAlignment(Qt::AlignCenter);
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("WW")) + 8);
    setStyleSheet(QStringLiteral("background: #ffff80; color: black"));
    if (QInputMethod* input = QGuiApplication::inputMethod())
        connect(input, &QInputMethod::localeChanged, this, &TKeyboardIndicator::Refresh);
    Refresh();
}

void TKeyboardIndicator::SetKeyboardLayout(std::uint32_t number) {
    SelectKeyboardLayout(number);
    Refresh();
}

void TKeyboardIndicator::Refresh() {
    QString name, code;
    ReadKeyboardLayout(FLayout, name, code);
    // The layout by name; an unknown one shows nothing rather than "??".
    const bool known = FLayout != 0;
    setText(known ? name : QString());
    setToolTip(known ? name : QString());
    setVisible(known);
    repaint();
}

} // namespace SignIn
