#include "Import.VLX.Destination.h"

#include "Import.Dlg.NewSafeBox.h"
#include "Import.Dlg.SafeBoxList.h"
#include "Import.Session.h"
#include "Import.VLX.WaitCursor.h"
#include "VLX.Clients.h"

#include <QCollator>
#include <QMessageBox>

#include <algorithm>

namespace Import {

namespace {

const QString RootLine = QStringLiteral(" (Root)");

} // namespace

TDestinationChooser::TDestinationChooser(QWidget* owner, VLX::TVlxClient& client, TImportSession& session)
    : FOwner(owner), FClient(client), FSession(session) {}

bool TDestinationChooser::Choose(bool groups, TContainerChoice& choice) {
    VLX::TVlxList list;
    {
        TWaitCursor wait;
        // Every group and every box, the boxes inside groups too: a list without
        // them offered no group at all and hid every box kept in one.
        if (!FClient.GetSafeBoxes(0, &list, true, true, true)) {
            if (!FClient.ErrorKey().isEmpty())
                QMessageBox::critical(FOwner, QStringLiteral("Error"), FClient.ErrorMsg());
            return false;
        }
    }
    const auto rowsOf = [&list](VLX::TVlxObjectType type) {
        VLX::TIdStringList lines, parents;
        list.Populate(lines, VLX::TVlxObjectSet{type}, &parents);
        std::vector<TRow> rows;
        for (int i = 0; i < lines.Count(); ++i) {
            const VLX::TVlxObject* object = list.FindBy(lines.Id(i));
            rows.push_back(
                {lines.Text(i), {object ? object->Name() : lines.Text(i), lines.Id(i), parents.Id(i)}});
        }
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const TRow& a, const TRow& b) { return collator.compare(a.Text, b.Text) < 0; });
        return rows;
    };
    const std::vector<TRow> groupRows = rowsOf(VLX::vlxSafeBoxGroup);
    const std::vector<TRow> rows = groups ? groupRows : rowsOf(VLX::vlxSafeBox);

    TWaitCursor::TPause pause;
    TSafeBoxList dialog(groups, rows.empty(), FOwner);
    if (!rows.empty()) {
        QStringList names;
        int selected = 0;
        const qint32 created = groups ? FCreatedGroupId : FCreatedBoxId;
        for (const TRow& row : rows) {
            if (row.Container.Id == created && created > 0)
                selected = int(names.size());
            names << row.Text;
        }
        dialog.SetNames(names, selected);
    }
    const int result = dialog.exec();
    if (result == TSafeBoxList::NewResult)
        return Create(groups, groupRows, choice);
    if (result != QDialog::Accepted || dialog.Selected() < 0)
        return false;
    choice = rows.at(std::size_t(dialog.Selected())).Container;
    return true;
}

bool TDestinationChooser::Create(bool groups, const std::vector<TRow>& groupRows, TContainerChoice& choice) {
    QStringList groupNames{RootLine};
    for (const TRow& row : groupRows)
        groupNames << row.Text;
    TNewSafeBoxDialog dialog(groups, groupNames, FOwner);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const int groupIndex = dialog.GroupIndex();
    const qint32 groupId =
        groups || groupIndex <= 0 ? 0 : groupRows.at(std::size_t(groupIndex - 1)).Container.Id;
    std::unique_ptr<VLX::TVlxSafeBox> box =
        groups ? std::make_unique<VLX::TVlxSafeBoxGroup>(dialog.BoxName(), QString(), dialog.PrivateBox(), 0)
               : std::make_unique<VLX::TVlxSafeBox>(dialog.BoxName(), QString(), dialog.PrivateBox(), 0);
    box->SetParentId(groupId);
    for (;;) {
        if (!FSession.EnsureAccessCode(FClient))
            return false;
        qint32 id = 0;
        bool added = false;
        {
            TWaitCursor wait;
            added = FClient.Add(groupId, box.get(), id, false);
        }
        if (added) {
            (groups ? FCreatedGroupId : FCreatedBoxId) = id;
            FMade.push_back(id);
            choice = {dialog.BoxName(), id, groupId};
            return true;
        }
        const QString failure = FClient.ErrorMsg();
        // The name is taken by one of the same kind the user can see: that one is
        // the choice, as the import itself reuses a container of the same name.
        if (FClient.ErrorKey() == QLatin1String("safebox.name.exists") && FClient.RecordId() > 0) {
            const qint32 existingId = FClient.RecordId();
            const std::unique_ptr<VLX::TVlxObject> existing = FClient.GetSafeBox(existingId);
            if (existing && existing->GetObjType() == (groups ? VLX::vlxSafeBoxGroup : VLX::vlxSafeBox)) {
                choice = {existing->Name(), existingId, groupId};
                return true;
            }
        }
        QMessageBox::critical(FOwner, QStringLiteral("Error"),
                              (groups ? QStringLiteral("New Safe Box Group error: %1")
                                      : QStringLiteral("New Safe Box error: %1"))
                                  .arg(failure));
        if (!FSession.AccessCodeRejected(FClient))
            return false;
    }
}

void TDestinationChooser::OfferToRemoveUnused() {
    // Newest first: a box made inside a group made earlier goes before its group.
    for (auto it = FMade.rbegin(); it != FMade.rend(); ++it) {
        std::unique_ptr<VLX::TVlxObject> made;
        bool empty = false;
        {
            TWaitCursor wait;
            made = FClient.GetSafeBox(*it);
            VLX::TVlxList content;
            if (made && made->GetObjType() == VLX::vlxSafeBoxGroup)
                empty = FClient.GetSafeBoxes(*it, &content, false, true, false) && content.Count() == 0;
            else if (made)
                empty = FClient.GetRecords(*it, &content, false) && content.Count() == 0;
        }
        if (!made || !empty)
            continue;
        const bool group = made->GetObjType() == VLX::vlxSafeBoxGroup;
        TWaitCursor::TPause pause;
        if (QMessageBox::question(
                FOwner, FOwner->windowTitle(),
                QStringLiteral("The %1 \"%2\" was made for this import and is still empty.\r\n\r\n"
                               "Do you want to remove it?")
                    .arg(group ? QStringLiteral("Safe Box Group") : QStringLiteral("Safe Box"), made->Name()),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
            continue;
        for (;;) {
            bool removed = false;
            if (!FSession.EnsureAccessCode(FClient))
                break;
            {
                TWaitCursor wait;
                removed = FClient.Delete(made.get());
            }
            if (removed)
                break;
            QMessageBox::critical(
                FOwner, FOwner->windowTitle(),
                QStringLiteral("Cannot remove \"%1\": %2").arg(made->Name(), FClient.ErrorMsg()));
            if (!FSession.AccessCodeRejected(FClient))
                break;
        }
    }
    FMade.clear();
}

} // namespace Import
