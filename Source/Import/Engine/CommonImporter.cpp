#include "CommonImporter.h"

#include "CommonLoader.h"
#include "DateText.h"
#include "Directory.h"
#include "DuplicateNames.h"
#include "ImportedRecord.h"
#include "VLX.VlxList.h"

#include <QFileInfo>

#include <algorithm>

namespace Import {

namespace {

const QString Separator = QStringLiteral("-");

// Records that take part in naming: the marked ones, and those an earlier run of this
// source already tried, so that a rerun of what failed or was left gives each record
// the name the first run gave it (two Webmail entries stay "(alice)" and "(bob)").
bool Planned(const TImportedRecord& record) {
    return record.Marked() || record.SendResult().State != ssNone;
}

// Group and box name in one text that no other pair of names gives.
QString TargetKey(const TBoxAction& action) {
    return QString::number(action.Group.Name.size()) + u':' + action.Group.Name +
           QString::number(action.Box.Name.size()) + u':' + action.Box.Name;
}

} // namespace

QString ImportStampPrefix() {
    return QStringLiteral("Importer 5.12: Imported ");
}

TCommonImporter::TCommonImporter(TCommonLoader* loader) : FLoader(loader) {}

TCommonImporter::~TCommonImporter() {
    // Folders made for loose records go with the next planning; records moved
    // into the source's own folders must not stay there.
    RestoreMovedRecords();
}

void TCommonImporter::Clear() {
    FOK = 0;
    FErrors = 0;
}

QString TCommonImporter::PrepareForImport(bool start, const QString& stamp) {
    if (!start) {
        SetImportedStr(stamp);
        return FImportedStr;
    }
    FImportedDate = QDateTime::currentDateTime();
    FImportedStr = ImportStampPrefix() + ImportDateText(FImportedDate);
    return FImportedStr;
}

void TCommonImporter::SetImportedStr(const QString& value) {
    FImportedStr = value;
    for (const auto& record : FLoader->ImportedRecords())
        record->SetImportedStr(value);
}

bool TCommonImporter::IsFatalError(int errorCode, const QString& errorKey) {
    if (errorCode != 422 && errorCode != 404 && errorCode != 500 &&
        errorKey != QLatin1String("cfg.err.stringtoolong"))
        FFatalError = true;
    return FFatalError;
}

// ---------------------------------------------------------------- planning

bool TCommonImporter::PrepareActions(TImportMethod method) {
    RestoreMovedRecords();
    TDirectory* root = FLoader->RootDir();
    root->Desimplify();
    for (const auto& record : FLoader->ImportedRecords())
        record->BuildStart();
    if (method == imSpecifyGroup || method == imGenerateBoxes || method == imGenerateGroups)
        root->SimplifyLevel(0);
    if (method == imGenerateGroups)
        root->SimplifyLevel(1);
    for (const auto& record : FLoader->ImportedRecords())
        if (Planned(*record))
            PlanRecord(*record, method);
    MarkEqualTargetNames();
    return true;
}

void TCommonImporter::PlanRecord(TImportedRecord& record, TImportMethod method) {
    TDirectory* folder = record.Parent() ? record.Parent() : FLoader->RootDir();
    const bool atRoot = folder->Level() < 0;
    TBoxActionRec& group = record.Action().Group;
    TBoxActionRec& box = record.Action().Box;
    TDirectory* top = nullptr;
    switch (method) {
    case imSpecifyGroup:
        group.Name = FSpecifiedGroupName;
        group.Id = FSpecifiedGroupId;
        group.Action = bacUse;
        if (atRoot) {
            box.Name = QStringLiteral("[Root] ") + FLoader->RootDir()->UUId().ToString();
        } else {
            box.Name = folder->LevelName(0, top, false);
            if (box.Name.isEmpty())
                box.Name =
                    FSpecifiedGroupName + Separator +
                    (top && !top->UUId().IsEmpty() ? top->UUId().ToString() : QStringLiteral("000000"));
        }
        box.ParentId = FSpecifiedGroupId;
        box.Action = bacCreate;
        record.SetRestPath(folder->FullPath(1, Separator));
        break;
    case imGenerateBoxes:
        box.Name = atRoot ? RootContainerName() : folder->LevelName(0, top, true);
        box.Action = bacCreate;
        record.SetRestPath(folder->FullPath(1, Separator));
        break;
    case imSpecifyBox:
        box.Name = FSpecifiedBoxName;
        box.Id = FSpecifiedBoxId;
        box.ParentId = FSpecifiedParentId;
        box.Action = bacUse;
        record.SetRestPath(folder->FullPath(0, Separator));
        break;
    case imGenerateGroups: {
        group.Action = bacCreate;
        box.Action = bacCreate;
        if (atRoot) {
            group.Name = RootContainerName();
            box.Name = group.Name + QStringLiteral(" Records");
            break;
        }
        group.Name = folder->LevelName(0, top, false);
        record.SetRestPath(folder->FullPath(2, Separator));
        TDirectory* boxFolder = nullptr;
        box.Name = folder->LevelName(1, boxFolder, false);
        if (!boxFolder) {
            boxFolder = RecordsFolder(folder, group.Name);
            if (!boxFolder->Nested())
                FMovedRecords.emplace_back(&record, folder);
            record.SetParent(boxFolder);
            box.Name = boxFolder->Name();
        }
        break;
    }
    }
}

QString TCommonImporter::RootContainerName() const {
    const QString name = QFileInfo(FLoader->Filename()).completeBaseName().trimmed();
    return name.isEmpty() ? QStringLiteral("Imported Records") : name;
}

TDirectory* TCommonImporter::RecordsFolder(TDirectory* folder, const QString& groupName) {
    const QString name = groupName + QStringLiteral(" Records");
    for (int i = 0; i < folder->SubDirCount(); ++i)
        if (folder->SubDir(i)->Name() == name)
            return folder->SubDir(i);
    TDirectory* made = folder->AddSubDir(name, TUUID());
    made->SetNested(true);
    return made;
}

void TCommonImporter::MarkEqualTargetNames() {
    // First tell records that collide inside one target apart by login name,
    // then by identifier where that did not help.
    for (const bool useField : {true, false}) {
        std::vector<std::pair<QString, TImportedRecord*>> names;
        for (const auto& record : FLoader->ImportedRecords())
            if (Planned(*record))
                names.emplace_back(TargetKey(record->Action()) + record->UnifiedRestPathName(), record.get());
        MarkEqualNames(names, [useField](TImportedRecord* record) {
            record->SetDoUnique(true);
            record->SetUseField(useField);
        });
    }
}

void TCommonImporter::RestoreMovedRecords() {
    for (const auto& [record, folder] : FMovedRecords)
        record->SetParent(folder);
    FMovedRecords.clear();
}

// ---------------------------------------------------------------- preview tree

bool TCommonImporter::CreateTree(TImportTreeNode& tree, TImportMethod method, int maxRecords, int maxFolders,
                                 const QString& specifiedName) {
    if (!PrepareActions(method))
        return false;
    tree.Clear();
    TImportTreeNode* rootNode = tree.Add(QStringLiteral("[Root]"));
    TDirectory* root = FLoader->RootDir();
    const auto holdsMarked = [](const TDirectory* folder) { return folder->NumOfEntries(true) > 0; };
    switch (method) {
    case imSpecifyGroup:
    case imGenerateBoxes: {
        TImportTreeNode* parent = rootNode;
        if (method == imSpecifyGroup)
            parent = rootNode->Add(specifiedName.isEmpty() ? QStringLiteral("Specified Safe Box Group")
                                                           : specifiedName);
        bool stopBoxes = false;
        if (HoldsMarkedRecords(*root))
            AddRootBoxNode(parent, maxRecords);
        for (int i = 0; i < root->SubDirCount() && !stopBoxes; ++i) {
            TDirectory* top = root->SubDir(i);
            if (top->Marked() && holdsMarked(top))
                AddBoxNode(parent, top, maxRecords, maxFolders, stopBoxes);
        }
        break;
    }
    case imSpecifyBox: {
        TImportTreeNode* boxNode =
            rootNode->Add(specifiedName.isEmpty() ? QStringLiteral("Specified Safe Box") : specifiedName);
        bool stop = false;
        AddRecordNodes(boxNode, root, maxRecords, stop);
        break;
    }
    case imGenerateGroups:
        if (HoldsMarkedRecords(*root))
            AddRootBoxNode(rootNode->Add(RootContainerName() + QStringLiteral(" (Safe Box Group)")),
                           maxRecords);
        for (int i = 0; i < root->SubDirCount(); ++i) {
            TDirectory* top = root->SubDir(i);
            if (!top->Marked() || !holdsMarked(top))
                continue;
            if (maxFolders > 0 && rootNode->Count() >= maxFolders) {
                rootNode->Add(QStringLiteral("..."));
                break;
            }
            TImportTreeNode* groupNode = rootNode->Add(top->Name() + QStringLiteral(" (Safe Box Group)"));
            bool stopBoxes = false;
            for (int k = 0; k < top->SubDirCount() && !stopBoxes; ++k)
                if (holdsMarked(top->SubDir(k)))
                    AddBoxNode(groupNode, top->SubDir(k), maxRecords, maxFolders, stopBoxes);
        }
        break;
    }
    return true;
}

void TCommonImporter::AddBoxNode(TImportTreeNode* parent, TDirectory* folder, int maxRecords, int maxFolders,
                                 bool& stopBoxes) {
    if (maxFolders <= 0 || parent->Count() < maxFolders) {
        TImportTreeNode* boxNode = parent->Add(PlannedBoxName(*folder) + QStringLiteral(" (Safe Box)"));
        bool stop = false;
        AddRecordNodes(boxNode, folder, maxRecords, stop);
    } else if (parent->Count() == maxFolders) {
        parent->Add(QStringLiteral("..."));
    } else {
        stopBoxes = true;
    }
}

QString TCommonImporter::PlannedBoxName(const TDirectory& folder) const {
    // The tree shows the box the run will make, which may merge folders of one name.
    for (const TImportedRecord* record : folder.Records())
        if (record && record->Marked())
            return record->Action().Box.Name;
    for (int i = 0; i < folder.SubDirCount(); ++i)
        if (folder.SubDir(i)->NumOfEntries(true) > 0)
            return PlannedBoxName(*folder.SubDir(i));
    return folder.Name();
}

bool TCommonImporter::HoldsMarkedRecords(const TDirectory& folder) {
    return std::any_of(folder.Records().begin(), folder.Records().end(),
                       [](const TImportedRecord* record) { return record && record->Marked(); });
}

void TCommonImporter::AddRootBoxNode(TImportTreeNode* parent, int maxRecords) {
    TDirectory* root = FLoader->RootDir();
    TImportTreeNode* boxNode = parent->Add(PlannedBoxName(*root) + QStringLiteral(" (Safe Box)"));
    bool stop = false;
    AddRecordNodes(boxNode, root, maxRecords, stop, false);
}

void TCommonImporter::AddRecordNodes(TImportTreeNode* node, TDirectory* folder, int maxRecords, bool& stop,
                                     bool withSubfolders) {
    for (const TImportedRecord* record : folder->Records()) {
        if (!record || !record->Marked())
            continue;
        if (maxRecords <= 0 || node->Count() < maxRecords) {
            node->Add(record->UnifiedRestPathName() + QStringLiteral(" (") +
                      VlxTypeDisplayName(record->GetVlxType()) + u')');
        } else if (node->Count() == maxRecords) {
            node->Add(QStringLiteral("..."));
        } else {
            stop = true;
            return;
        }
    }
    for (int i = 0; i < folder->SubDirCount() && !stop && withSubfolders; ++i)
        if (folder->SubDir(i)->NumOfEntries(true) > 0)
            AddRecordNodes(node, folder->SubDir(i), maxRecords, stop);
}

} // namespace Import
