#pragma once
// Opens a KDBX 2.x, 3.x or 4.x database and returns it as KeePass 2 XML, in UTF-16 for the C interface.

#include "Kdbx.Bytes.h"
#include "Kdbx.Cancel.h"
#include "Kdbx.Text.h"

namespace Kdbx {

// Database files larger than this are refused before they are read.
inline constexpr size_t MaxDatabaseFile = size_t(1) << 30;

// keyFilePath empty: no key file. Fails with a TKdbxError (kind Canceled once cancel is
// set); never returns partial XML.
TUtf16Builder ReadDatabaseXml(const std::string& path, const TChars& passwordUtf8,
                              const std::string& keyFilePath, const TCancelFlag& cancel = TCancelFlag());

} // namespace Kdbx
