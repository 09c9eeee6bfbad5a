#pragma once
// Loading the source of a run the way the program's pages do: the folders, the
// chosen top-level folders, the records, unique names and preview order.

#include "CommonLoader.h"
#include "ImportCommandOptions.h"

#include <memory>

namespace ImportCommand {

// The loaded source, or none with the reason.
std::unique_ptr<Import::TCommonLoader> LoadSource(const TOptions& options, const QString& sourcePassword,
                                                  QString& error);

} // namespace ImportCommand
