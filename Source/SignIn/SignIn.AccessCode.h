#pragma once
// The access-code dialog every server action of the window may need.

#include <QString>

#include <cstdint>

class QWidget;

namespace VLX {
class TVlxClient;
}

namespace SignIn {

// Asks for a new access code (the dialog always opens empty) and gives it to
// the client; layout follows the keyboard layout the dialog ended with. A
// rejection (the server's reason for refusing the last code) shows in the dialog.
bool AskAccessCode(QWidget* owner, std::uint32_t& layout, VLX::TVlxClient& client, bool cancelButton,
                   const QString& rejection = QString());

} // namespace SignIn
