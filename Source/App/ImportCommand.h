#pragma once
// vlx-import: the import engine on the command line.

#include <QStringList>

namespace ImportCommand {

// Runs the command with its arguments (program name excluded); returns the
// exit status: 0 every record arrived, 1 failed or incomplete, 2 bad command line.
int Execute(const QStringList& arguments);

} // namespace ImportCommand
