#pragma once
// Default locations of the two KeePass reader libraries.

#include <QString>

namespace Import {

// The KDBX reader (program true) or the KDB reader (program false): next to the
// program, then in the install folder; empty when neither holds it.
QString FindKeePassFile(bool forProgram);

} // namespace Import
