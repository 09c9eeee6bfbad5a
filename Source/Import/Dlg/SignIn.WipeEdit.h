#pragma once
// Emptying an edit box that held a secret. Secret texts held in variables are
// wiped with Oxa::WipeString.

class QLineEdit;

namespace SignIn {

// Shows as many asterisks as the box held characters, zeroes the characters of
// the old text, then empties the box.
void WipeEdit(QLineEdit* edit);

} // namespace SignIn
