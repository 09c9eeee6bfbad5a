#pragma once
// The access code every server action of the window may need.

#include <cstdint>

class QWidget;

namespace VLX {
class TVlxClient;
}

namespace SignIn {

// Asks for a new access code (the dialog always opens empty) and gives it to
// the client; layout follows the keyboard layout the dialog ended with.
bool AskAccessCode(QWidget* owner, std::uint32_t& layout, VLX::TVlxClient& client, bool cancelButton);
// True when the client holds an access code, asking for one when it has none.
bool EnsureAccessCode(VLX::TVlxClient& client, std::uint32_t& layout, QWidget* owner, bool cancelButton);
// True when the last failure was a rejected access code; the stored code is then wiped.
bool AccessCodeRejected(VLX::TVlxClient& client);

} // namespace SignIn
