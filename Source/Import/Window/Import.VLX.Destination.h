#pragma once
// Choosing the import destination from the server's Safe Boxes or Safe Box
// Groups, or creating a new one on the way.

#include "Import.Dlg.SafeBox.h"

#include <vector>

class QWidget;

namespace VLX {
class TVlxClient;
}

namespace Import {

class TImportSession;

class TDestinationChooser {
public:
    // The session asks for the access code that creating a container needs.
    TDestinationChooser(QWidget* owner, VLX::TVlxClient& client, TImportSession& session);

    // False when nothing was chosen (the reason, if any, has been shown).
    bool ChooseBox(TContainerChoice& choice) { return Choose(false, choice); }
    bool ChooseGroup(TContainerChoice& choice) { return Choose(true, choice); }
    // For a run that ended with nothing sent: each container New... made in it
    // that is still empty is removed when the user agrees, so that a cancelled
    // run leaves nothing behind.
    void OfferToRemoveUnused();

private:
    struct TRow {
        QString Text; // as listed
        TContainerChoice Container;
    };

    bool Choose(bool groups, TContainerChoice& choice);
    // Asks for the new container's name, type and group, and creates it.
    bool Create(bool groups, const std::vector<TRow>& groupRows, TContainerChoice& choice);

    QWidget* FOwner;
    VLX::TVlxClient& FClient;
    TImportSession& FSession;
    // Created in an earlier pass of this run: preselected in the list.
    qint32 FCreatedBoxId = 0;
    qint32 FCreatedGroupId = 0;
    // Every container New... made in this run, in order.
    std::vector<qint32> FMade;
};

} // namespace Import
