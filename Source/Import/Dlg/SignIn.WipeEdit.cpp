#include "SignIn.WipeEdit.h"

#include "Oxa.Wipe.h"

#include <QLineEdit>

namespace SignIn {

void WipeEdit(QLineEdit* edit) {
    // Holding the old text while the box takes another makes this copy the
    // buffer's last owner, so the wipe reaches the characters the box held.
    QString old = edit->text();
    edit->setText(QString(old.size(), u'*'));
    Oxa::WipeString(old);
    edit->clear();
}

} // namespace SignIn
