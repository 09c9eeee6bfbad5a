#include "SignIn.AccessCode.h"

#include "Import.Dlg.AccessCode.h"
#include "Import.VLX.WaitCursor.h"
#include "VLX.Clients.h"

namespace SignIn {

bool AskAccessCode(QWidget* owner, std::uint32_t& layout, VLX::TVlxClient& client, bool cancelButton,
                   const QString& rejection) {
    Import::TAccessCodeDialog dialog(owner);
    dialog.Clear(false);
    client.SetAccessCode(QString());
    client.WipeStrings(VLX::TWipeSet{VLX::wipAccessCode});
    dialog.SetAccessCode(client.AccessCode());
    dialog.SetCancelButton(cancelButton);
    dialog.SetRejection(rejection);
    dialog.SetKeyboardLayout(layout);
    Import::TWaitCursor::TPause pause;
    const bool entered = dialog.exec() == QDialog::Accepted;
    if (entered)
        client.SetAccessCode(dialog.AccessCode());
    layout = dialog.KeyboardLayout();
    return entered;
}

} // namespace SignIn
