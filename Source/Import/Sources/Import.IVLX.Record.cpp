// A record of an iVLX export and the server object it becomes.

#include "Directory.h"
#include "Import.IVLX.h"
#include "Oxa.Wipe.h"

namespace Import {

using namespace VLX;

TiVLXImportedRecord::TiVLXImportedRecord(TiVLXLoader* loader, TDirectory* parent)
    : TImportedRecord(loader, nullptr, parent), FiVLXLoader(loader) {}

TiVLXImportedRecord::~TiVLXImportedRecord() {
    for (QString* secret : {&FSecServerAddress, &FSecLoginName, &FCCardNumber, &FCCardExpiration, &FCCardCvv,
                            &FCCardPin, &FCertifAlias})
        Oxa::WipeString(*secret);
}

QString TiVLXImportedRecord::GetColumnValue(int index) const {
    switch (index) {
    case 1:
        // The name the record will get, so that same-named records can be told apart.
        return u' ' + UnrepeatableName();
    case 2: {
        const TDirectory* parent = Parent();
        if (!parent || parent->Level() < 0)
            return QString();
        if (parent->Level() >= 1 && parent->ParentDir())
            return parent->ParentDir()->Name() + QStringLiteral(" / ") + parent->Name();
        return parent->Name();
    }
    case 3:
        return Tags();
    default:
        return TImportedRecord::GetColumnValue(index);
    }
}

TImportedFileRec TiVLXImportedRecord::GetFile(int index) const {
    if (index == 0 && !FFilename.isEmpty())
        return {FFilename, -1};
    return TImportedRecord::GetFile(index);
}

std::unique_ptr<TVlxObject> TiVLXImportedRecord::CreateVlxObject() const {
    const TVlxObjectType type = GetVlxType();
    std::unique_ptr<TVlxObject> object;
    switch (type) {
    case vlxAccount:
        object = std::make_unique<TVlxAccount>(UnifiedRestPathName(), Description(), Tags(), VlxRecNotes(),
                                               QString(), Password(), UserName(), URL(), LoginSite());
        break;
    case vlxAccountSec:
        object = std::make_unique<TVlxSecAccount>(UnifiedRestPathName(), Description(), Tags(), VlxRecNotes(),
                                                  QString(), Password(), FSecLoginName, FSecServerAddress,
                                                  LoginSite(), VlxRecSecNotes());
        break;
    case vlxFile:
    case vlxCertificate: {
        // A content that cannot be read fails the record rather than sending
        // the file without it.
        Oxa::WipedBytes content;
        if (FFileZipIndex >= 0 && !FiVLXLoader->ReadFileContent(FFileZipIndex, content.Bytes()))
            return nullptr;
        const QByteArray* stream = content.Bytes().isEmpty() ? nullptr : &content.Bytes();
        // The secret notes of a file end in a line break only to lead to a
        // "Password=" line, which an exported file never has: it would grow
        // the note on every export and import.
        if (type == vlxFile)
            object = std::make_unique<TVlxFile>(UnifiedRestPathName(), Description(), Tags(), VlxRecNotes(),
                                                Password().isEmpty() ? SecNotes() : VlxRecSecNotes(),
                                                FFilename, stream, true);
        else
            object = std::make_unique<TVlxCertificate>(UnifiedRestPathName(), Description(), Tags(),
                                                       VlxRecNotes(), VlxRecSecNotes(), FFilename,
                                                       FCertifAlias, Password(), stream, true);
        break;
    }
    case vlxCreditCard:
        object = std::make_unique<TVlxCreditCard>(UnifiedRestPathName(), Description(), Tags(), VlxRecNotes(),
                                                  VlxRecSecNotes(), FCCardNumber, FCCardExpiration, FCCardCvv,
                                                  FCCardPin);
        break;
    default:
        return nullptr;
    }
    object->SetMark(true);
    return object;
}

} // namespace Import
