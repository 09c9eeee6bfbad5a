// Reading an iVLX export: the archive, its export document, the folders of
// Safe Boxes and Safe Box Groups and the records in them.

#include "Import.IVLX.h"

#include "VLX.Json.h"

#include <QFileInfo>

#include <rapidjson/error/en.h>

#include <utility>

namespace Import {

using namespace VLX;

namespace {

const QString ExportEntry = QStringLiteral("export.vlx");

// The record kinds of an export, by "template" without regard to case;
// none for the kinds that are not imported (stations, say).
std::optional<TVlxObjectType> RecordKindOf(const QString& name) {
    static const std::pair<QLatin1String, TVlxObjectType> kinds[] = {
        {QLatin1String("account"), vlxAccount},
        {QLatin1String("account-sec"), vlxAccountSec},
        {QLatin1String("file"), vlxFile},
        {QLatin1String("cert"), vlxCertificate},
        {QLatin1String("ccard"), vlxCreditCard}};
    for (const auto& [known, type] : kinds)
        if (name.compare(known, Qt::CaseInsensitive) == 0)
            return type;
    return std::nullopt;
}

// The last pair of that key. An account carries `site` twice: the record's
// own site first, then its login address.
const TJsonValue* LastMember(const TJsonValue& json, const char* key) {
    const TJsonValue* last = nullptr;
    for (auto it = json.MemberBegin(); it != json.MemberEnd(); ++it)
        if (std::strcmp(it->name.GetString(), key) == 0)
            last = &it->value;
    return last;
}

QString Text(const TJsonValue& json, const char* key) {
    return JsonText(json, key).value_or(QString());
}

// The secret note of a secret account is exported as held (CR LF), which the
// LF to CR LF reading turns into CR CR LF.
QString NormalLineEnds(QString text) {
    if (text.contains(u'\r'))
        text.replace(QStringLiteral("\r\r\n"), QStringLiteral("\r\n"));
    return text;
}

void CopyRecordFields(TiVLXImportedRecord& record, const TVlxRecord& object, const TJsonValue& json) {
    const TVlxObjectType type = object.GetObjType();
    record.SetTitle(object.Name());
    record.SetDescription(object.Description());
    record.SetTags(object.Tags());
    record.SetNotes(object.Note());
    record.SetSite(object.Site());
    record.SetLauncher(object.Launcher());
    const TJsonValue* attributes = JsonAttributes(json);
    if (attributes && JsonMember(*attributes, "sec-note"))
        record.SetSecNotes(NormalLineEnds(object.SecNote()));
    else
        record.SetSecNotes(NormalLineEnds(Text(json, "sec-note")));

    if (type == vlxAccount || type == vlxAccountSec) {
        const auto& account = static_cast<const TVlxAccountCommon&>(object);
        record.SetPassword(account.Password());
        record.SetPasswordPattern(account.PasswordPattern());
        if (const TJsonValue* site = LastMember(json, "site"))
            record.SetLoginSite(JsonValueStr(*site));
        if (type == vlxAccount) {
            const auto& plain = static_cast<const TVlxAccount&>(object);
            record.SetUserName(plain.LoginName());
            record.SetURL(plain.ServerAddress());
        } else {
            const auto& secret = static_cast<const TVlxSecAccount&>(object);
            record.SetSecLoginName(secret.SecLoginName());
            record.SetSecServerAddress(secret.SecServerAddress());
        }
    } else if (type == vlxFile || type == vlxCertificate) {
        record.SetFilename(static_cast<const TVlxFile&>(object).GetFilename());
        if (type == vlxCertificate) {
            const auto& certificate = static_cast<const TVlxCertificate&>(object);
            record.SetCertifAlias(certificate.Alias());
            record.SetPassword(certificate.FilePassword());
        }
    } else if (type == vlxCreditCard) {
        const auto& card = static_cast<const TVlxCreditCard&>(object);
        record.SetCCardNumber(card.Number());
        record.SetCCardExpiration(card.Expiration());
        record.SetCCardCvv(card.Cvv());
        record.SetCCardPin(card.Pin());
    }
}

} // namespace

TiVLXLoader::TiVLXLoader(const QString& filename) : TCommonLoader(filename) {}

TiVLXLoader::~TiVLXLoader() {
    Oxa::WipeString(FPassword);
}

void TiVLXLoader::SetPassword(const QString& password) {
    Oxa::WipeString(FPassword);
    FPassword = password;
    FZip.SetPassword(password);
}

bool TiVLXLoader::LoadTree() {
    Clear();
    if (!RunPass(true))
        return false;
    MarkAllowedDirs();
    return true;
}

bool TiVLXLoader::Load(QThread*) {
    // The choice was made among the folders of the tree pass, which are about
    // to go: it is kept as their places in the export.
    FAllowedSafeBoxes.clear();
    for (const TDirectory* folder : AllowedDirs())
        FAllowedSafeBoxes.insert(folder->UUId().Word(0));
    Clear();
    if (!RunPass(false))
        return false;
    if (!FAllowedSafeBoxes.isEmpty()) {
        TDirectoryList chosen;
        for (int i = 0; i < RootDir()->SubDirCount(); ++i)
            chosen.push_back(RootDir()->SubDir(i));
        AddAllowedDirs(chosen);
    }
    MarkAllowedDirs();
    return true;
}

bool TiVLXLoader::RunPass(bool foldersOnly) {
    FNotices.clear();
    FFailure.clear();
    if (!QFileInfo(Filename()).isFile()) {
        ShowError(FileNotFoundText(Filename()));
        return false;
    }
    QString error;
    if (!FZip.IsOpen() && !FZip.Open(Filename(), error)) {
        ShowError(error);
        return false;
    }
    const std::int64_t index = FZip.Locate(ExportEntry, true);
    if (index < 0) {
        ShowError(QStringLiteral("Exported data not exist in \"%1\"").arg(Filename()));
        return false;
    }
    Oxa::WipedBytes document;
    if (!FZip.Read(index, FMaxDocumentSize, document, error)) {
        ShowError(error);
        return false;
    }
    TPassState state(*this, foldersOnly ? lsLoadGroups : lsLoadEntries);
    if (ReadExportDocument(document, foldersOnly))
        return true;
    // Half a source is not offered for import.
    Clear();
    ShowError(FFailure);
    return false;
}

bool TiVLXLoader::Fail(const QString& reason) {
    FFailure = QStringLiteral("JSON parsing error on \"%1\": %2").arg(Filename(), reason);
    return false;
}

void TiVLXLoader::Notice(const TDirectory* folder, const QString& text) {
    const QString where = folder && folder->Level() >= 0
                              ? u'"' + folder->FullPath(0, QStringLiteral(" / ")) + u'"'
                              : QStringLiteral("the top level");
    FNotices << QStringLiteral("%1 (in %2): %3").arg(Filename(), where, text);
}

bool TiVLXLoader::ReadExportDocument(Oxa::WipedBytes& document, bool foldersOnly) {
    // Parsed in place (the texts stay in the wiped buffer) and without
    // recursion, so deep nesting cannot exhaust the stack.
    TJsonDocument json;
    json.ParseInsitu<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(
        document.Bytes().data());
    if (json.HasParseError()) {
        if (json.GetParseError() == rapidjson::kParseErrorStringInvalidEncoding) {
            FFailure = QStringLiteral("Wrong encoding.\r\nCannot load \"%1\"").arg(Filename());
            return false;
        }
        return Fail(QStringLiteral("%1 (at byte %2)")
                        .arg(QString::fromUtf8(rapidjson::GetParseError_En(json.GetParseError())))
                        .arg(json.GetErrorOffset()));
    }
    TExactNullTexts exactNulls;
    const TJsonValue* product = JsonMember(json, "product");
    if (!product || JsonValueStr(*product).isEmpty())
        return true;
    const TJsonValue* boxes = JsonMember(json, "safeboxes");
    if (!boxes || !boxes->IsArray())
        return true;
    std::uint32_t place = 1;
    for (const TJsonValue& box : boxes->GetArray()) {
        if (!box.IsObject()) {
            Notice(RootDir(), QStringLiteral("an entry of \"safeboxes\" that is not an object was skipped"));
            continue;
        }
        QString name;
        if (!ReadBoxHeader(box, name))
            return false;
        // Same-named boxes are told apart by their place, in both passes.
        const std::uint32_t boxPlace = place++;
        if (!foldersOnly && !FAllowedSafeBoxes.isEmpty() && !FAllowedSafeBoxes.contains(boxPlace))
            continue;
        TDirectory* folder = RootDir()->AddSubDir(name, TUUID::FromInteger(boxPlace));
        if (!foldersOnly && !ReadBoxContent(box, folder, 1))
            return false;
    }
    RootDir()->CreateUniqueSubdirNames();
    return true;
}

bool TiVLXLoader::ReadBoxHeader(const TJsonValue& box, QString& name) {
    const TJsonValue* value = JsonMember(box, "name");
    if (!value)
        return Fail(QStringLiteral("a Safe Box or Safe Box Group has no \"name\""));
    name = JsonValueStr(*value);
    const QString owner = Text(box, "ownerName");
    if (!owner.isEmpty())
        name += QStringLiteral(" (") + owner + u')';
    return true;
}

bool TiVLXLoader::ReadBoxContent(const TJsonValue& box, TDirectory* folder, int depth) {
    if (const TJsonValue* records = JsonMember(box, "records"); records && records->IsArray()) {
        if (!ReadRecords(*records, folder))
            return false;
    } else if (const TJsonValue* boxes = JsonMember(box, "safeboxes"); boxes && boxes->IsArray()) {
        if (depth >= MaxNesting)
            return Fail(QStringLiteral("Safe Box Groups are nested deeper than %1 levels in \"%2\"")
                            .arg(MaxNesting)
                            .arg(folder->FullPath(0, QStringLiteral(" / "))));
        std::uint32_t place = 1;
        for (const TJsonValue& inner : boxes->GetArray()) {
            if (!inner.IsObject()) {
                Notice(folder, QStringLiteral("an entry of \"safeboxes\" that is not an object was skipped"));
                continue;
            }
            QString name;
            if (!ReadBoxHeader(inner, name))
                return false;
            TDirectory* sub = folder->AddSubDir(name, TUUID::FromInteger(place++));
            if (!ReadBoxContent(inner, sub, depth + 1))
                return false;
        }
    } else {
        return Fail(QStringLiteral("\"%1\" has neither \"records\" nor \"safeboxes\"")
                        .arg(folder->FullPath(0, QStringLiteral(" / "))));
    }
    // Same-named boxes in a group get distinct paths, at every level.
    folder->CreateUniqueSubdirNames();
    return true;
}

bool TiVLXLoader::ReadRecords(const TJsonValue& records, TDirectory* folder) {
    for (const TJsonValue& json : records.GetArray()) {
        if (!json.IsObject()) {
            Notice(folder, QStringLiteral("an entry of \"records\" that is not an object was skipped"));
            continue;
        }
        if (!ReadRecord(json, folder))
            return false;
    }
    return true;
}

bool TiVLXLoader::ReadRecord(const TJsonValue& json, TDirectory* folder) {
    const TJsonValue* templateValue = JsonMember(json, "template");
    const QString where = folder->FullPath(0, QStringLiteral(" / "));
    if (!templateValue)
        return Fail(QStringLiteral("a record in \"%1\" has no \"template\"").arg(where));
    const std::optional<TVlxObjectType> kind = RecordKindOf(JsonValueStr(*templateValue));
    if (!kind)
        return true;
    if (!JsonMember(json, "name"))
        return Fail(QStringLiteral("a record in \"%1\" has no \"name\"").arg(where));

    std::unique_ptr<TVlxObject> object = NewVlxObject(*kind);
    try {
        LoadFromJson(*object, json, &FTagNames);
    } catch (const EVlxError& error) {
        Notice(folder,
               QStringLiteral("the record \"%1\" was skipped: %2").arg(Text(json, "name"), error.Message()));
        return true;
    }
    auto record = std::make_unique<TiVLXImportedRecord>(this, folder);
    record->SetVlxType(*kind);
    CopyRecordFields(*record, static_cast<const TVlxRecord&>(*object), json);
    if (*kind == vlxFile || *kind == vlxCertificate) {
        const QString fileId = Text(json, "fileId");
        const TJsonValue* size = JsonMember(json, "fileSize");
        if (!fileId.isEmpty() && size && size->IsNumber() && size->GetDouble() > 0)
            record->SetFileZipIndex(FZip.Locate(
                QStringLiteral("Files/") + fileId + QStringLiteral("__") + record->Filename(), false));
    }
    folder->AddRecord(std::move(record));
    NotifyRecordRead();
    return true;
}

bool TiVLXLoader::ReadFileContent(std::int64_t zipIndex, QByteArray& content) const {
    Oxa::WipedBytes bytes;
    QString error;
    if (!FZip.Read(zipIndex, FMaxFileSize, bytes, error)) {
        ShowError(error);
        return false;
    }
    std::swap(content, bytes.Bytes());
    return true;
}

} // namespace Import
