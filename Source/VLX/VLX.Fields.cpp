#include "VLX.Fields.h"

#include <cstring>

namespace VLX {

namespace {

// A member of a record class as a member of the record base; used only on
// objects of the kind whose table holds it.
template <class TClass> constexpr QString TVlxRecord::*Field(QString TClass::*member) {
    return static_cast<QString TVlxRecord::*>(member);
}

constexpr auto wNone = TVlxField::wNone;
constexpr auto wTop = TVlxField::wTop;
constexpr auto wAttr = TVlxField::wAttributes;
constexpr auto wBoth = TVlxField::wBoth;
constexpr bool Secret = true;
constexpr bool Plain = false;

} // namespace

// The class members are private; this is the one place that names them.
struct TVlxFieldTables {
    static constexpr TVlxField Account[] = {
        {"description", wTop, Plain, Field(&TVlxRecord::FDescription)},
        {"note", wTop, Plain, Field(&TVlxRecord::FNote)},
        {"site", wTop, Plain, Field(&TVlxRecord::FSite)},
        {"sec-note", wNone, Secret, Field(&TVlxRecord::FSecNote)},
        {"site", wTop, Plain, Field(&TVlxAccountCommon::FLoginSite)},
        {"passwordPattern", wAttr, Plain, Field(&TVlxAccountCommon::FPasswordPattern)},
        {"password", wTop, Secret, Field(&TVlxAccountCommon::FPassword)},
        {"passwordRe", wTop, Secret, Field(&TVlxAccountCommon::FPasswordRe)},
        {"loginName", wTop, Plain, Field(&TVlxAccount::FLoginName)},
        {"serverAddress", wTop, Plain, Field(&TVlxAccount::FServerAddress)},
    };
    static constexpr TVlxField SecAccount[] = {
        {"description", wTop, Plain, Field(&TVlxRecord::FDescription)},
        {"note", wTop, Plain, Field(&TVlxRecord::FNote)},
        {"site", wTop, Plain, Field(&TVlxRecord::FSite)},
        {"sec-note", wBoth, Secret, Field(&TVlxRecord::FSecNote)},
        {"site", wTop, Plain, Field(&TVlxAccountCommon::FLoginSite)},
        {"passwordPattern", wAttr, Plain, Field(&TVlxAccountCommon::FPasswordPattern)},
        {"password", wTop, Secret, Field(&TVlxAccountCommon::FPassword)},
        {"passwordRe", wTop, Secret, Field(&TVlxAccountCommon::FPasswordRe)},
        {"sec-loginName", wAttr, Secret, Field(&TVlxSecAccount::FSecLoginName)},
        {"sec-serverAddress", wAttr, Secret, Field(&TVlxSecAccount::FSecServerAddress)},
    };
    static constexpr TVlxField File[] = {
        {"description", wTop, Plain, Field(&TVlxRecord::FDescription)},
        {"note", wTop, Plain, Field(&TVlxRecord::FNote)},
        {"site", wTop, Plain, Field(&TVlxRecord::FSite)},
        {"sec-note", wBoth, Secret, Field(&TVlxRecord::FSecNote)},
        {"file", wAttr, Plain, Field(&TVlxFile::FFileName)},
    };
    static constexpr TVlxField Certificate[] = {
        {"description", wTop, Plain, Field(&TVlxRecord::FDescription)},
        {"note", wTop, Plain, Field(&TVlxRecord::FNote)},
        {"site", wTop, Plain, Field(&TVlxRecord::FSite)},
        {"sec-note", wBoth, Secret, Field(&TVlxRecord::FSecNote)},
        {"file", wAttr, Secret, Field(&TVlxFile::FFileName)},
        {"alias", wAttr, Secret, Field(&TVlxCertificate::FAlias)},
        {"filePassword", wAttr, Secret, Field(&TVlxCertificate::FFilePassword)},
    };
    static constexpr TVlxField ExternalFile[] = {
        {"description", wTop, Plain, Field(&TVlxRecord::FDescription)},
        {"note", wTop, Plain, Field(&TVlxRecord::FNote)},
        {"site", wTop, Plain, Field(&TVlxRecord::FSite)},
        {"sec-note", wNone, Secret, Field(&TVlxRecord::FSecNote)},
        {"file", wNone, Plain, Field(&TVlxFile::FFileName)},
        {"efFileName", wAttr, Plain, Field(&TVlxExternalFile::FefOrigFileName)},
        {"efFilePath", wAttr, Plain, Field(&TVlxExternalFile::FefFilePath)},
        {"efKey", wAttr, Secret, Field(&TVlxExternalFile::FefKey)},
        {"efIV", wAttr, Plain, Field(&TVlxExternalFile::FefIV)},
        {"efAAD", wAttr, Plain, Field(&TVlxExternalFile::FefAAD)},
        // Travels as a number; its text is what gets sealed.
        {"fileSize", wAttr, Plain, Field(&TVlxExternalFile::FFileSizeAsString)},
    };
    static constexpr TVlxField CreditCard[] = {
        {"description", wTop, Plain, Field(&TVlxRecord::FDescription)},
        {"note", wTop, Plain, Field(&TVlxRecord::FNote)},
        {"site", wTop, Plain, Field(&TVlxRecord::FSite)},
        {"sec-note", wBoth, Secret, Field(&TVlxRecord::FSecNote)},
        {"number", wAttr, Secret, Field(&TVlxCreditCard::FNumber)},
        {"expiration", wAttr, Secret, Field(&TVlxCreditCard::FExpiration)},
        {"cvv", wAttr, Secret, Field(&TVlxCreditCard::FCvv)},
        {"pin", wAttr, Secret, Field(&TVlxCreditCard::FPin)},
    };
};

std::span<const TVlxField> VlxFields(TVlxObjectType type) {
    switch (type) {
    case vlxAccount:
        return TVlxFieldTables::Account;
    case vlxAccountSec:
        return TVlxFieldTables::SecAccount;
    case vlxFile:
        return TVlxFieldTables::File;
    case vlxCertificate:
        return TVlxFieldTables::Certificate;
    case vlxExternalFile:
        return TVlxFieldTables::ExternalFile;
    case vlxCreditCard:
        return TVlxFieldTables::CreditCard;
    case vlxSafeBox:
    case vlxSafeBoxGroup:
    case vlxStation:
    case vlxConfiguration:
        break;
    }
    return {};
}

const TVlxField* VlxFieldOfPair(TVlxObjectType type, const char* key, bool inAttributes, int occurrence) {
    const TVlxField::TWhere where = inAttributes ? TVlxField::wAttributes : TVlxField::wTop;
    for (const TVlxField& field : VlxFields(type))
        if (field.TravelsAt(where) && std::strcmp(field.Key, key) == 0 && occurrence-- == 0)
            return &field;
    return nullptr;
}

namespace {

bool IsSecretPair(TVlxObjectType type, const char* key, TVlxField::TWhere where) {
    for (const TVlxField& field : VlxFields(type))
        if (field.Secret && field.TravelsAt(where) && std::strcmp(field.Key, key) == 0)
            return true;
    return false;
}

void MaskPairs(TJsonValue& json, TVlxObjectType type, TVlxField::TWhere where, const char* mask) {
    for (auto& pair : json.GetObject()) {
        if (pair.value.IsObject() && where == TVlxField::wTop &&
            std::strcmp(pair.name.GetString(), "attributes") == 0)
            MaskPairs(pair.value, type, TVlxField::wAttributes, mask);
        else if (pair.value.IsString() && pair.value.GetStringLength() > 0 &&
                 IsSecretPair(type, pair.name.GetString(), where))
            pair.value.SetString(rapidjson::StringRef(mask));
    }
}

} // namespace

void MaskSecretFields(TJsonValue& json, TVlxObjectType type, const char* mask) {
    if (json.IsObject())
        MaskPairs(json, type, TVlxField::wTop, mask);
}

} // namespace VLX
