#pragma once
// Reading the secrets of a run from standard input or the environment.

#include "ImportCommandOptions.h"

#include <QString>

namespace ImportCommand {

// Reads one secret; standard input gives one line per secret, not echoed on a
// terminal (prompt goes to standard error). A variable's value is wiped and the
// variable removed once read. False with a reason when there is none.
bool ReadSecret(const TSecretSource& source, const QString& prompt, QString& secret, QString& error);

} // namespace ImportCommand
