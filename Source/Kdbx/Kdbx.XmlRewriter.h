#pragma once
// Turns the XML inside a KDBX file into the plain KeePass 2 XML of an export: protected
// values decrypted (String values marked ProtectInMemory="True"), KDBX 4 binary times
// as ISO 8601 text, and KDBX 4 inner-header attachments placed into Meta/Binaries.

#include "Kdbx.Bytes.h"
#include "Kdbx.InnerStream.h"
#include "Kdbx.Text.h"

#include <string>
#include <string_view>
#include <vector>

namespace Kdbx {

struct TBinaryRef {
    const uint8_t* FData = nullptr;
    size_t FSize = 0;
};

struct TXmlSource {
    std::string_view FXml;
    bool FBinaryTimes = false;         // KDBX 4 stores times as Base64 seconds
    std::vector<TBinaryRef> FBinaries; // KDBX 4 attachments, by ID
};

struct TRewrittenXml {
    TUtf16Builder FXml;
    std::string FHeaderHash; // text of Meta/HeaderHash (KDBX 3), empty when absent
};

// Fails when the XML is not well-formed where it matters; the result is always whole.
TRewrittenXml RewriteXml(const TXmlSource& source, TInnerStream& stream);

} // namespace Kdbx
