#pragma once
// Bold text for the one control that should catch the eye.

#include <QWidget>

namespace Import {

inline void MakeBold(QWidget* widget) {
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
}

} // namespace Import
