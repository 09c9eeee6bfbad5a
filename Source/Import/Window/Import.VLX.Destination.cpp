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
        if (!FClient.GetSafeBoxes(0, &list, false, false, true)) {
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
            choice = {dialog.BoxName(), id, 0};
            return true;
        }
        QMessageBox::critical(FOwner, QStringLiteral("Error"),
                              (groups ? QStringLiteral("New Safe Box Group error: %1")
                                      : QStringLiteral("New Safe Box error: %1"))
                                  .arg(FClient.ErrorMsg()));
        if (!FSession.AccessCodeRejected(FClient))
            return false;
    }
}

} // namespace Import
