#pragma once
// What vlx-import prints without sending: one JSON line per record (--list)
// and the planned tree (--dry-run).

#include "CommonImporter.h"

#include <QByteArray>

#include <cstdio>

namespace ImportCommand {

// One compact JSON object per record of the loader, in preview order; plans
// first when a method is given.
void WriteRecordList(Import::TCommonImporter& importer, const Import::TImportMethod* method, bool showSecrets,
                     std::FILE* out);
// The tree, two blanks of indent per level.
void WriteTree(const Import::TImportTreeNode& tree, std::FILE* out);

} // namespace ImportCommand
