#pragma once
// Runs a source loader through the passes an import makes (folders, counting,
// records of every folder) and asks each record for what the preview shows and
// what would be sent, so lazily read fields are parsed too.

#include "CommonLoader.h"
#include "Directory.h"

#include <QStringList>

namespace Fuzz {

inline void ReadRecords(const Import::TCommonLoader& loader) {
    for (const auto& record : loader.ImportedRecords()) {
        for (int column = 0; column < 4; ++column)
            (void)record->GetColumnValue(column);
        for (int i = 0; i < record->GetHiddenCount(); ++i)
            (void)record->GetHiddenFields(i);
        for (int i = 0; i < record->GetFieldsCount(); ++i)
            (void)record->GetStringFields(i);
        (void)record->CreateVlxObject();
    }
}

inline void RunLoader(Import::TCommonLoader& loader) {
    loader.OnError = [](const QString&) {};
    if (!loader.LoadTree() || !loader.EnumEntries())
        return;
    loader.RootDir()->CreateUniqueSubdirNames();
    loader.AddAllowedDirs(QStringList());
    if (!loader.Load(nullptr))
        return;
    loader.AdjustRecords();
    loader.SortRecords();
    ReadRecords(loader);
}

} // namespace Fuzz
