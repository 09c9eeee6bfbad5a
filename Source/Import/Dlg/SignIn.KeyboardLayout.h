#pragma once
// The keyboard layout shown next to secret fields. Here a layout is the input
// method's locale; its number packs the locale's territory (high 16 bits) and
// language (low 16 bits), 0 meaning none.

#include <QLabel>

#include <cstdint>

namespace SignIn {

// The active layout: number, display name and two-letter code ("??" and
// "Unknown Keyboard Layout" when it has no language).
void ReadKeyboardLayout(std::uint32_t& number, QString& name, QString& code);
// True for 0 or the active layout; this platform offers no switching from here.
bool SelectKeyboardLayout(std::uint32_t number);

// The small yellow box showing the active layout's code, its name as hint;
// follows changes of the input language while it exists.
class TKeyboardIndicator : public QLabel {
    Q_OBJECT
public:
    explicit TKeyboardIndicator(QWidget* parent = nullptr);

    std::uint32_t KeyboardLayout() const { return FLayout; }
    // Tries to activate the layout, then shows the one really active.
    void SetKeyboardLayout(std::uint32_t number);

private:
    void Refresh();

    std::uint32_t FLayout = 0;
};

} // namespace SignIn
