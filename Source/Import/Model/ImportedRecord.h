#pragma once
// A record read from any source. Source-specific kinds derive from it and
// override the virtual operations (files, extra fields, kind, server object).

#include "BoxAction.h"
#include "UUID.h"
#include "VLX.Classes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

namespace Import {

class TCommonLoader;
class TDirectory;

// The loader's attachments; records refer to them by index.
using TBinaryList = QList<QByteArray>;

// "Safe Box", "Account", ...: how the importer names a kind to the user.
QString VlxTypeDisplayName(VLX::TVlxObjectType type);

// What the last import run did with a record.
enum TSendState { ssNone, ssSent, ssFailed, ssNotSent };

struct TSendResult {
    TSendState State = ssNone;
    QString Reason; // why it failed
};

class TImportedRecord {
public:
    // The record is not filed yet: the loader hands it to the folder's AddRecord.
    TImportedRecord(TCommonLoader* loader, TBinaryList* binList, TDirectory* parent);
    virtual ~TImportedRecord();
    TImportedRecord(const TImportedRecord&) = delete;
    TImportedRecord& operator=(const TImportedRecord&) = delete;

    virtual void DeleteFile(int index);
    virtual QString GetColumnValue(int index) const;
    virtual VLX::TVlxObjectType GetVlxType() const;
    virtual TImportedFileRec GetFile(int index) const;
    virtual int GetFilesCount() const { return 0; }
    virtual QString GetStringFields(int index) const;
    virtual int GetFieldsCount() const { return 0; }
    virtual QString GetHiddenFields(int index) const;
    virtual int GetHiddenCount() const { return 0; }
    // A copy standing for the file at index (or the whole record for -1), filed
    // in the same folder. Kinds with files keep only that file.
    virtual std::unique_ptr<TImportedRecord> Clone(int index) const;
    virtual void AddFile(const QString& fileName, std::int32_t binaryIndex);
    // The server object for this record (marked), or none for kinds without one.
    virtual std::unique_ptr<VLX::TVlxObject> CreateVlxObject() const;

    // Moves the record from its folder to another (or to none).
    void SetParent(TDirectory* folder);
    // Forgets the plan of an earlier import run.
    void BuildStart();

    // Title, or the UUID text for a blank title, with the suffixes that keep it
    // distinct: login name or UUID/index in parentheses, file number in brackets.
    QString UnrepeatableName() const;
    QString UnifiedRestPathName() const;
    QString UnrepeatableFullName() const;
    QString GridPath() const;
    // The same, with the parent's path (FullPath(0, "-")) already known: walks
    // over many records work it out once per folder.
    QString UnrepeatableFullName(const QString& parentPath) const;
    QString GridPath(const QString& parentPath) const;
    QString VlxRecNotes() const;
    QString VlxRecSecNotes() const;
    QString InfoStr() const;
    QString CreationStr() const;
    QString LastModStr() const;

    VLX::TVlxObjectType VlxType() const { return GetVlxType(); }
    // Forces the kind; vlxSafeBox means not forced.
    void SetVlxType(VLX::TVlxObjectType type) { FVlxType = type; }
    const TUUID& UUId() const { return FUUId; }
    void SetUUId(const TUUID& value) { FUUId = value; }
    std::int32_t UniqueIndex() const { return FUniqueIndex; }
    void SetUniqueIndex(std::int32_t value) { FUniqueIndex = value; }
    std::int32_t Index() const { return FIndex; }
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& value) { FTitle = value; }
    TDirectory* Parent() const { return FParent; }
    const QString& Description() const { return FDescription; }
    void SetDescription(const QString& value) { FDescription = value; }
    const QString& Notes() const { return FNotes; }
    void SetNotes(const QString& value) { FNotes = value; }
    QString Tags() const { return FTags.CommaText(); }
    void SetTags(const QString& commaText) { FTags.SetCommaText(commaText); }
    const VLX::TTagList& TagList() const { return FTags; }
    VLX::TTagList& TagList() { return FTags; }
    bool ForceCreateTag() const { return FForceCreateTag; }
    void SetForceCreateTag(bool value) { FForceCreateTag = value; }
    const QString& URL() const { return FURL; }
    void SetURL(const QString& value) { FURL = value; }
    const QString& Password() const { return FPassword; }
    void SetPassword(const QString& value);
    const QString& UserName() const { return FUserName; }
    void SetUserName(const QString& value) { FUserName = value; }
    const QString& LoginSite() const { return FLoginSite; }
    void SetLoginSite(const QString& value) { FLoginSite = value; }
    const QString& SecNotes() const { return FSecNotes; }
    void SetSecNotes(const QString& value);
    int FilesCount() const { return GetFilesCount(); }
    int FieldsCount() const { return GetFieldsCount(); }
    int HiddenCount() const { return GetHiddenCount(); }
    const QDateTime& Creation() const { return FCreation; }
    void SetCreation(const QDateTime& value) { FCreation = value; }
    const QDateTime& LastMod() const { return FLastMod; }
    void SetLastMod(const QDateTime& value) { FLastMod = value; }
    const QDateTime& LastAccess() const { return FLastAccess; }
    void SetLastAccess(const QDateTime& value) { FLastAccess = value; }
    const QDateTime& Expire() const { return FExpire; }
    void SetExpire(const QDateTime& value) { FExpire = value; }
    const QString& ImportedStr() const { return FImportedStr; }
    void SetImportedStr(const QString& value) { FImportedStr = value; }
    bool Marked() const { return FMarked; }
    void SetMarked(bool value) { FMarked = value; }
    // Set by the import engine for every record it was asked to send; kept until the next run.
    const TSendResult& SendResult() const { return FSendResult; }
    void SetSendResult(TSendState state, const QString& reason = QString()) { FSendResult = {state, reason}; }
    bool DoUnique() const { return FDoUnique; }
    void SetDoUnique(bool value) { FDoUnique = value; }
    bool UseField() const { return FUseField; }
    void SetUseField(bool value) { FUseField = value; }
    bool Indexed() const { return FIndexed; }
    // Also turns a missing file index into 0.
    void SetIndexed(bool value);
    TBinaryList* BinList() const { return FBinList; }
    TCommonLoader* Loader() const { return FLoader; }
    const TBoxAction& Action() const { return FAction; }
    TBoxAction& Action() { return FAction; }
    const QString& RestPath() const { return FRestPath; }
    void SetRestPath(const QString& value) { FRestPath = value; }

protected:
    // The common part of Clone: copies the record's own texts and dates and files
    // the copy beside the source.
    TImportedRecord(const TImportedRecord& source, int index);

private:
    friend class TDirectory;
    // The parent's path from level 0, "-"-joined; empty at the root or without parent.
    QString ParentPath() const;

    TBinaryList* FBinList = nullptr;
    TCommonLoader* FLoader = nullptr;
    std::int32_t FUniqueIndex = 0;
    TBoxAction FAction;
    QString FRestPath;
    TUUID FUUId;
    QString FTitle;
    TDirectory* FParent = nullptr;
    std::int32_t FIndex = -1;
    QString FDescription;
    QString FURL;
    QString FUserName;
    QString FPassword;
    QString FNotes;
    QString FSecNotes;
    QString FLoginSite;
    VLX::TTagList FTags;
    bool FForceCreateTag = false;
    QDateTime FCreation, FLastMod, FLastAccess, FExpire;
    QString FImportedStr;
    bool FMarked = true;
    TSendResult FSendResult;
    bool FDoUnique = false;
    bool FUseField = false;
    bool FIndexed = false;
    VLX::TVlxObjectType FVlxType = VLX::vlxSafeBox;
};

} // namespace Import
