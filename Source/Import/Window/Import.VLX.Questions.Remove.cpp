// The window's answers while an import is removed: the wait panel's texts (set
// from the search's worker thread, waiting until shown) and the confirmations.

#include "Import.VLX.Questions.h"

#include "Import.VLX.MainAll.h"
#include "Import.VLX.WaitCursor.h"
#include "SignIn.MainThread.h"

#include <QLabel>
#include <QMessageBox>

namespace Import {

void TWindowQuestions::SearchActivity(const QString& text) {
    SignIn::RunOnThreadOf(&FWindow, [&] { FWindow.stWhatIsDoing->setText(text); });
}

void TWindowQuestions::SearchDetail(const QString& text) {
    SignIn::RunOnThreadOf(&FWindow, [&] { FWindow.stPleaseWait->setText(text); });
}

bool TWindowQuestions::ConfirmRemoval(const QString&, int) {
    TWaitCursor::TPause pause;
    return QMessageBox::question(&FWindow, FWindow.windowTitle(),
                                 QStringLiteral("Remove imported records from the Vaultik?"),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool TWindowQuestions::ConfirmEmptyContainers(const QString& question, const QStringList&, bool) {
    TWaitCursor::TPause pause;
    QMessageBox box(QMessageBox::Information, FWindow.windowTitle(), question,
                    QMessageBox::Yes | QMessageBox::No, &FWindow);
    return box.exec() == QMessageBox::Yes;
}

bool TWindowQuestions::ConfirmPurge(int) {
    // What was deleted leaves the recycle bin too, as the page says.
    return true;
}

} // namespace Import
