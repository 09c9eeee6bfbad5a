#pragma once
// In-memory form of the server's objects: Safe Boxes, Safe Box Groups and the
// record kinds, with their type names, the tag list and line-end conversions.
// Reading and writing their JSON lives beside this unit.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>

namespace VLX {

// Raised by the object model and its JSON form; client operations turn it into
// their error state.
class EVlxError : public std::runtime_error {
public:
    explicit EVlxError(const QString& message)
        : std::runtime_error(message.toStdString()), FMessage(message) {}
    const QString& Message() const noexcept { return FMessage; }

private:
    QString FMessage;
};

// A set over a small enumeration (at most 32 members).
template <class TEnum> class TSmallSet {
public:
    constexpr TSmallSet() = default;
    constexpr TSmallSet(std::initializer_list<TEnum> members) {
        for (TEnum m : members)
            Include(m);
    }
    constexpr bool Contains(TEnum m) const { return (FBits & Bit(m)) != 0; }
    constexpr void Include(TEnum m) { FBits |= Bit(m); }
    constexpr void Exclude(TEnum m) { FBits &= ~Bit(m); }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr bool operator==(const TSmallSet&) const = default;

private:
    static constexpr quint32 Bit(TEnum m) { return quint32(1) << static_cast<unsigned>(m); }
    quint32 FBits = 0;
};

enum TVlxObjectType : quint8 {
    vlxSafeBox,
    vlxSafeBoxGroup,
    vlxAccount,
    vlxAccountSec,
    vlxFile,
    vlxCertificate,
    vlxCreditCard,
    vlxStation,
    vlxConfiguration,
    vlxExternalFile,
};
inline constexpr int VlxObjectTypeCount = 10;
using TVlxObjectSet = TSmallSet<TVlxObjectType>;

// Type name sent and read as `template` (records) or `type` (boxes).
QString VlxTypeName(TVlxObjectType type);
// Index of the first type whose name equals the text ignoring case; 255 when none.
int VlxTypeIndex(const QString& name);
// The type of a name (ignoring case), or nothing when the name is unknown.
std::optional<TVlxObjectType> FindVlxType(const QString& name);
// As FindVlxType, but an unknown name raises "Unknown VLX object type/template".
TVlxObjectType VlxTypeOf(const QString& name);

enum TVlxLauncher : quint8 {
    vlxLauncherNone,
    vlxRemoteDesktop,
    vlxSSH,
    vlxSSHFile,
    vlxSecureProt,
    vlxTelnet,
    vlxFTP,
    vlxRasdial,
    vlxMikrotikWinbox,
};
QString VlxLauncherName(TVlxLauncher launcher);
// Unknown names read as vlxLauncherNone.
TVlxLauncher VlxLauncherOf(const QString& name);

enum TVlxPlatform : quint8 { apWindows, spLinux, spMac, spLDAP };
using TVlxPlatforms = TSmallSet<TVlxPlatform>;

enum TVlxWatched : quint8 { wtChanges, wtAccesses };
using TVlxWatchedSet = TSmallSet<TVlxWatched>;

// Server times travel as milliseconds since 1970-01-01 UTC.
QDateTime VlxMillisecondsToDateTime(qint64 milliseconds);

// Line ends: the server uses LF, edited texts CR LF, one-line views the two
// characters backslash and n. A JSON null arrives as the text "null".
QString JSToStr(QString text);
QString JSToMnemo(const QString& text);
QString TextToJS(const QString& text);
QString TextToMnemo(const QString& text);
QString MnemoToStr(const QString& text);

// Sorted, case-sensitive tag names without duplicates; travels as comma text.
class TTagList {
public:
    // False when the tag is already there (or empty).
    bool Add(QString tag);
    bool Contains(const QString& tag) const;
    int Count() const { return int(FTags.size()); }
    bool IsEmpty() const { return FTags.isEmpty(); }
    const QString& At(int index) const { return FTags.at(index); }
    const QStringList& Tags() const { return FTags; }
    void Clear() { FTags.clear(); }
    void Reserve(qsizetype count) { FTags.reserve(count); }

    QString CommaText() const;
    // Replaces the list: splits at commas and at blanks outside double quotes.
    void SetCommaText(const QString& text);

private:
    // Position of the tag, or where it would be inserted.
    qsizetype LowerBound(const QString& tag) const;
    QStringList FTags;
};

// Name/value lines joined by "=", the form of request bodies. Lines may carry
// credentials, so they are wiped when cleared.
class TBodyStringList {
public:
    TBodyStringList() = default;
    TBodyStringList(const TBodyStringList&) = delete;
    TBodyStringList& operator=(const TBodyStringList&) = delete;
    ~TBodyStringList() { Clear(); }

    static constexpr QChar NameValueSeparator() { return u'='; }
    void Add(const QString& name, const QString& value);
    int Count() const { return int(FLines.size()); }
    const QString& Line(int index) const { return FLines.at(index); }
    QString Name(int index) const;
    QString ValueFromIndex(int index) const;
    // Value of the first line with that name (ignoring case); empty when none.
    QString Value(const QString& name) const;
    void Clear();

private:
    QStringList FLines;
};

// The text fields of the record kinds (VLX.Fields): the one place that names
// the members below.
struct TVlxFieldTables;

class TVlxObject {
public:
    explicit TVlxObject(const QString& name = QString());
    virtual ~TVlxObject();
    TVlxObject(const TVlxObject&) = delete;
    TVlxObject& operator=(const TVlxObject&) = delete;

    virtual TVlxObjectType GetObjType() const = 0;
    virtual QString GetPrivacyText() const { return QString(); }
    virtual QString GetUniqueName() const { return FName; }
    // Copies mark, times and every non-empty text; only between objects of the
    // same type (else false, nothing copied).
    virtual bool AssignNonEmptyFieldsFrom(const TVlxObject& source);
    // Takes id, name and every non-empty secret-bearing text of an object that was
    // read with its secret fields.
    virtual void GetSecureFieldsFrom(const TVlxObject& source);
    // One "key = value" line per field, for diagnostics. Secret values are
    // masked and appear only when the object carries its secret fields.
    virtual void SaveToList(QStringList& list) const;
    // Overwrites the secret texts and empties them.
    virtual void WipeStrings();

    bool Mark() const { return FMark; }
    void SetMark(bool value) { FMark = value; }
    qint32 Id() const { return FId; }
    void SetId(qint32 value) { FId = value; }
    const QDateTime& Modified() const { return FModified; }
    void SetModified(const QDateTime& value) { FModified = value; }
    const QDateTime& ModifiedUTC() const { return FModifiedUTC; }
    void SetModifiedUTC(const QDateTime& value) { FModifiedUTC = value; }
    bool NeedsToBeDecrypted() const { return FNeedsToBeDecrypted; }
    void SetNeedsToBeDecrypted(bool value) { FNeedsToBeDecrypted = value; }
    const QString& Name() const { return FName; }
    void SetName(QString value) { FName = std::move(value); }
    bool SecureFieldsUsed() const { return FSecureFieldsUsed; }
    void SetSecureFieldsUsed(bool value) { FSecureFieldsUsed = value; }

    // Any object a caller hangs on this one; an owned one is freed on detach or
    // destruction.
    template <class T> void AttachObject(std::unique_ptr<T> object) {
        FAttachedObject = std::shared_ptr<void>(std::move(object));
        FOwnedObject = true;
    }
    template <class T> void AttachObject(T* object) {
        FAttachedObject = std::shared_ptr<void>(object, [](void*) {});
        FOwnedObject = false;
    }
    void DetachObject() {
        FAttachedObject.reset();
        FOwnedObject = false;
    }
    template <class T> T* AttachedObject() const { return static_cast<T*>(FAttachedObject.get()); }
    bool OwnedObject() const { return FOwnedObject; }

protected:
    void AddSecretLine(QStringList& list, const QString& key, const QString& value) const;

private:
    bool FMark = false;
    qint32 FId = 0;
    QDateTime FModified;
    QDateTime FModifiedUTC;
    std::shared_ptr<void> FAttachedObject;
    bool FOwnedObject = false;
    bool FNeedsToBeDecrypted = false;
    QString FName;
    bool FSecureFieldsUsed = false;
};

class TVlxStation : public TVlxObject {
public:
    TVlxStation() = default;
    ~TVlxStation() override;
    TVlxObjectType GetObjType() const override { return vlxStation; }
    // Stations have no diagnostic list: raises "N/A".
    void SaveToList(QStringList& list) const override;
    void WipeStrings() override;

    const QString& ConfigName() const { return FConfigName; }
    void SetConfigName(QString value) { FConfigName = std::move(value); }
    const QString& Platform() const { return FPlatform; }
    void SetPlatform(QString value) { FPlatform = std::move(value); }
    const QString& UserName() const { return FUserName; }
    void SetUserName(QString value) { FUserName = std::move(value); }
    const QString& DefaultUser() const { return FDefaultUser; }
    void SetDefaultUser(QString value) { FDefaultUser = std::move(value); }
    const QString& DefaultDomain() const { return FDefaultDomain; }
    void SetDefaultDomain(QString value) { FDefaultDomain = std::move(value); }
    const QString& StationIP() const { return FStationIP; }
    void SetStationIP(QString value) { FStationIP = std::move(value); }
    const QString& TimeZone() const { return FTimeZone; }
    void SetTimeZone(QString value) { FTimeZone = std::move(value); }
    const QDateTime& Registered() const { return FRegistered; }
    void SetRegistered(const QDateTime& value) { FRegistered = value; }
    const QDateTime& LastAccess() const { return FLastAccess; }
    void SetLastAccess(const QDateTime& value) { FLastAccess = value; }
    const QString& DefUser() const { return FDefUser; }
    void SetDefUser(QString value) { FDefUser = std::move(value); }
    const QString& CurrentPassword() const { return FCurrentPassword; }
    void SetCurrentPassword(QString value);
    const QDateTime& PswdDate() const { return FPswdDate; }
    void SetPswdDate(const QDateTime& value) { FPswdDate = value; }

private:
    void WipeOwn();
    QString FConfigName, FPlatform, FUserName, FDefaultUser, FDefaultDomain, FStationIP, FTimeZone;
    QDateTime FRegistered, FLastAccess;
    QString FDefUser, FCurrentPassword;
    QDateTime FPswdDate;
};

// Administrator settings of one platform of a configuration.
struct TVlxPlatformAdmin {
    QString PasswordTarget;
    QString AdminUser;
    QString AdminGroup;
};

class TVlxConfiguration : public TVlxObject {
public:
    TVlxObjectType GetObjType() const override { return vlxConfiguration; }
    void SaveToList(QStringList& list) const override;

    const QString& SeedBase() const { return FSeedBase; }
    void SetSeedBase(QString value) { FSeedBase = std::move(value); }
    const QString& Pattern() const { return FPattern; }
    void SetPattern(QString value) { FPattern = std::move(value); }
    TVlxPlatforms Platforms() const { return FPlatforms; }
    void SetPlatforms(TVlxPlatforms value) { FPlatforms = value; }
    const TVlxPlatformAdmin& Admin(TVlxPlatform platform) const { return FAdmins[platform]; }
    TVlxPlatformAdmin& Admin(TVlxPlatform platform) { return FAdmins[platform]; }
    const QString& PatternCharSets() const { return FPatternCharSets; }
    void SetPatternCharSets(QString value) { FPatternCharSets = std::move(value); }
    const QString& SimplePattern() const { return FSimplePattern; }
    void SetSimplePattern(QString value) { FSimplePattern = std::move(value); }

private:
    QString FSeedBase, FPattern;
    TVlxPlatforms FPlatforms;
    std::array<TVlxPlatformAdmin, 4> FAdmins;
    QString FPatternCharSets, FSimplePattern;
};

class TVlxSafeBox : public TVlxObject {
public:
    TVlxSafeBox() = default;
    // The parent id is not taken over: the caller sets ParentId afterwards.
    TVlxSafeBox(const QString& name, const QString& passwordPattern, bool privateBox, qint32 parentId);
    ~TVlxSafeBox() override;

    TVlxObjectType GetObjType() const override { return vlxSafeBox; }
    QString GetPrivacyText() const override;
    QString GetUniqueName() const override;
    void SaveToList(QStringList& list) const override;
    void WipeStrings() override;

    const QString& PasswordPattern() const { return FPasswordPattern; }
    void SetPasswordPattern(QString value);
    const QString& Description() const { return FDescription; }
    void SetDescription(QString value) { FDescription = std::move(value); }
    bool PrivateBox() const { return FPrivateBox; }
    void SetPrivateBox(bool value) { FPrivateBox = value; }
    qint32 ParentId() const { return FParentId; }
    void SetParentId(qint32 value) { FParentId = value; }
    const QString& OwnerName() const { return FOwnerName; }
    void SetOwnerName(QString value) { FOwnerName = std::move(value); }
    const QString& BoxACL() const { return FBoxACL; }
    void SetBoxACL(QString value) { FBoxACL = std::move(value); }
    const QString& DomainName() const { return FDomainName; }
    void SetDomainName(QString value) { FDomainName = std::move(value); }
    const QString& ExternalFilesPath() const { return FExternalFilesPath; }
    void SetExternalFilesPath(QString value) { FExternalFilesPath = std::move(value); }
    bool CanCreateRecordTags() const { return FCanCreateRecordTags; }
    void SetCanCreateRecordTags(bool value) { FCanCreateRecordTags = value; }
    bool CanCreateRecordTagsPresent() const { return FCanCreateRecordTagsPresent; }
    void SetCanCreateRecordTagsPresent(bool value) { FCanCreateRecordTagsPresent = value; }
    qint64 RecordsCount() const { return FRecordsCount; }
    void SetRecordsCount(qint64 value) { FRecordsCount = value; }
    qint64 Order() const { return FOrder; }
    void SetOrder(qint64 value) { FOrder = value; }

    bool HasPermissionToCreate() const { return FBoxACL.contains(u'C'); }
    bool HasPermissionToDelete() const { return FBoxACL.contains(u'D'); }
    bool HasPermissionToModify() const { return FBoxACL.contains(u'M'); }
    bool Pinned() const { return FOrder > 0; }

    bool WatchedChanges() const { return FWatchedChanges; }
    void SetWatchedChanges(bool value);
    bool WatchedAccesses() const { return FWatchedAccesses; }
    void SetWatchedAccesses(bool value);
    bool WatchedChangesModified() const { return FWatchedChangesModified; }
    bool WatchedAccessesModified() const { return FWatchedAccessesModified; }
    bool WatchedModified() const { return FWatchedChangesModified || FWatchedAccessesModified; }
    void ClearWatched(TVlxWatchedSet which);

private:
    QString FPasswordPattern, FDescription;
    bool FPrivateBox = false;
    qint32 FParentId = 0;
    QString FOwnerName, FBoxACL, FDomainName, FExternalFilesPath;
    bool FCanCreateRecordTags = false;
    bool FCanCreateRecordTagsPresent = false;
    qint64 FRecordsCount = 0;
    bool FWatchedChanges = false;
    bool FWatchedAccesses = false;
    bool FWatchedAccessesModified = false;
    bool FWatchedChangesModified = false;
    qint64 FOrder = 0;
};

class TVlxSafeBoxGroup : public TVlxSafeBox {
public:
    using TVlxSafeBox::TVlxSafeBox;
    TVlxObjectType GetObjType() const override { return vlxSafeBoxGroup; }
};

// Base of the record kinds. Copying, wiping and the diagnostic list go by the
// field table of the object's kind.
class TVlxRecord : public TVlxObject {
public:
    // Copies the tags and every non-empty text field.
    bool AssignNonEmptyFieldsFrom(const TVlxObject& source) override;
    // Copies the tags and every non-empty text field that the source's kind has too.
    void GetSecureFieldsFrom(const TVlxObject& source) override;
    void SaveToList(QStringList& list) const override;
    // Wipes the secret fields and marks the object as no longer carrying them.
    void WipeStrings() override;

    const QString& Description() const { return FDescription; }
    void SetDescription(QString value) { FDescription = std::move(value); }
    TVlxLauncher Launcher() const { return FLauncher; }
    void SetLauncher(TVlxLauncher value) { FLauncher = value; }
    const QString& Note() const { return FNote; }
    void SetNote(QString value) { FNote = std::move(value); }
    const QString& Site() const { return FSite; }
    void SetSite(QString value) { FSite = std::move(value); }
    const QString& SecNote() const { return FSecNote; }
    void SetSecNote(QString value);
    QString Tags() const { return FTags.CommaText(); }
    void SetTags(const QString& commaText) { FTags.SetCommaText(commaText); }
    const TTagList& TagList() const { return FTags; }
    TTagList& TagList() { return FTags; }

protected:
    TVlxRecord() = default;
    TVlxRecord(const QString& name, const QString& description, const QString& tags, const QString& note);
    // The destructor of each record class calls it: there the kind is still that class's.
    void WipeSecretFields();

private:
    friend struct TVlxFieldTables;
    QString FDescription;
    TVlxLauncher FLauncher = vlxLauncherNone;
    QString FNote, FSite, FSecNote;
    TTagList FTags;
};

class TVlxAccountCommon : public TVlxRecord {
public:
    const QString& LoginSite() const { return FLoginSite; }
    void SetLoginSite(QString value) { FLoginSite = std::move(value); }
    const QString& PasswordPattern() const { return FPasswordPattern; }
    void SetPasswordPattern(QString value) { FPasswordPattern = std::move(value); }
    const QString& Password() const { return FPassword; }
    // Sets the password and its repetition.
    void SetPassword(QString value);
    const QString& PasswordRe() const { return FPasswordRe; }
    void SetPasswordRe(QString value);

protected:
    using TVlxRecord::TVlxRecord;
    TVlxAccountCommon(const QString& name, const QString& description, const QString& tags,
                      const QString& note, const QString& passwordPattern, const QString& password,
                      const QString& site);

private:
    friend struct TVlxFieldTables;
    QString FLoginSite, FPasswordPattern, FPassword, FPasswordRe;
};

class TVlxAccount : public TVlxAccountCommon {
public:
    TVlxAccount() = default;
    TVlxAccount(const QString& name, const QString& description, const QString& tags, const QString& note,
                const QString& passwordPattern, const QString& password, const QString& loginName,
                const QString& serverAddress, const QString& site);
    ~TVlxAccount() override;

    TVlxObjectType GetObjType() const override { return vlxAccount; }

    const QString& LoginName() const { return FLoginName; }
    void SetLoginName(QString value) { FLoginName = std::move(value); }
    const QString& ServerAddress() const { return FServerAddress; }
    void SetServerAddress(QString value) { FServerAddress = std::move(value); }

private:
    friend struct TVlxFieldTables;
    QString FLoginName, FServerAddress;
};

class TVlxSecAccount : public TVlxAccountCommon {
public:
    TVlxSecAccount() = default;
    TVlxSecAccount(const QString& name, const QString& description, const QString& tags, const QString& note,
                   const QString& passwordPattern, const QString& password, const QString& secLoginName,
                   const QString& secServerAddress, const QString& site, const QString& secNote);
    ~TVlxSecAccount() override;

    TVlxObjectType GetObjType() const override { return vlxAccountSec; }

    const QString& SecLoginName() const { return FSecLoginName; }
    void SetSecLoginName(QString value);
    const QString& SecServerAddress() const { return FSecServerAddress; }
    void SetSecServerAddress(QString value);

private:
    friend struct TVlxFieldTables;
    QString FSecLoginName, FSecServerAddress;
};

// A file record. The content is either owned or borrowed from the caller, who
// keeps it alive as long as this object.
class TVlxFile : public TVlxRecord {
public:
    TVlxFile() = default;
    // Borrows the stream, or copies it when ownStream is set.
    TVlxFile(const QString& name, const QString& description, const QString& tags, const QString& note,
             const QString& secNote, const QString& fileName, const QByteArray* stream, bool ownStream);
    // Owns a copy of the bytes.
    TVlxFile(const QString& name, const QString& description, const QString& tags, const QString& note,
             const QString& secNote, const QString& fileName, const QByteArray& bytes);
    TVlxFile(const QString& name, const QString& description, const QString& tags, const QString& note,
             const QString& secNote, const QString& fileName, const char* data, qsizetype length);
    ~TVlxFile() override;

    TVlxObjectType GetObjType() const override { return vlxFile; }
    // The text fields, and non-empty content too: an updated file takes its new content.
    bool AssignNonEmptyFieldsFrom(const TVlxObject& source) override;
    virtual QString GetFilename() const { return FFileName; }
    virtual void SetFilename(QString value) { FFileName = std::move(value); }

    // The content; none when the object has no stream.
    const QByteArray* Stream() const { return FStream; }
    bool OwnStream() const { return FOwnedStream != nullptr; }
    void SetOwnedStream(QByteArray bytes);
    void SetBorrowedStream(const QByteArray* stream);
    // The size as reported by the server, else the size of the content.
    qint64 FileSizeApprox() const;
    void SetFileSizeApprox(qint64 value) { FFileSizeApprox = value; }

    // Reads a local file into an owned stream and takes its last path part as
    // file name; false when the file cannot be read.
    bool LoadFile(const QString& path);
    // The local file when given, else the directory joined with the file name.
    QString BuildPath(const QString& directory, const QString& localFile) const;
    // Writes the content to BuildPath. An unwritable file raises "Cannot create
    // file %s"; a failure while writing is ignored.
    void SaveToFile(const QString& directory, const QString& localFile) const;

private:
    friend struct TVlxFieldTables;
    QString FFileName;
    qint64 FFileSizeApprox = 0;
    std::unique_ptr<QByteArray> FOwnedStream;
    const QByteArray* FStream = nullptr;
};

class TVlxCertificate : public TVlxFile {
public:
    TVlxCertificate() = default;
    TVlxCertificate(const QString& name, const QString& description, const QString& tags, const QString& note,
                    const QString& secNote, const QString& fileName, const QString& alias,
                    const QString& filePassword, const QByteArray* stream, bool ownStream);
    TVlxCertificate(const QString& name, const QString& description, const QString& tags, const QString& note,
                    const QString& secNote, const QString& fileName, const QString& alias,
                    const QString& filePassword, const QByteArray& bytes);
    TVlxCertificate(const QString& name, const QString& description, const QString& tags, const QString& note,
                    const QString& secNote, const QString& fileName, const QString& alias,
                    const QString& filePassword, const char* data, qsizetype length);
    ~TVlxCertificate() override;

    TVlxObjectType GetObjType() const override { return vlxCertificate; }

    const QString& Alias() const { return FAlias; }
    void SetAlias(QString value);
    const QString& FilePassword() const { return FFilePassword; }
    void SetFilePassword(QString value);

private:
    friend struct TVlxFieldTables;
    QString FAlias, FFilePassword;
};

// A file kept outside the server, encrypted with its own key.
class TVlxExternalFile : public TVlxFile {
public:
    TVlxExternalFile() = default;
    TVlxExternalFile(const QString& name, const QString& description, const QString& tags,
                     const QString& note, const QString& sourceFileName, const QString& filePath,
                     const QString& key, const QString& iv, const QString& aad, qint64 fileSize);
    ~TVlxExternalFile() override;

    TVlxObjectType GetObjType() const override { return vlxExternalFile; }

    const QString& efOrigFileName() const { return FefOrigFileName; }
    void SetefOrigFileName(QString value) { FefOrigFileName = std::move(value); }
    const QString& efFilePath() const { return FefFilePath; }
    // Stored with backslashes, as the server keeps these paths.
    void SetefFilePath(QString value);
    const QString& efKey() const { return FefKey; }
    void SetefKey(QString value);
    const QString& efIV() const { return FefIV; }
    void SetefIV(QString value) { FefIV = std::move(value); }
    const QString& efAAD() const { return FefAAD; }
    void SetefAAD(QString value) { FefAAD = std::move(value); }
    qint64 FileSize() const { return FFileSize; }
    void SetFileSize(qint64 value) { FFileSize = value; }
    const QString& FileSizeAsString() const { return FFileSizeAsString; }
    void SetFileSizeAsString(QString value) { FFileSizeAsString = std::move(value); }

private:
    friend struct TVlxFieldTables;
    QString FefOrigFileName, FefFilePath, FefKey, FefIV, FefAAD;
    qint64 FFileSize = 0;
    QString FFileSizeAsString;
};

// A detached copy of the texts of an external file.
struct TVlxExternalFileAttributes {
    QString efOrigFileName, efFilePath, efKey, efIV, efAAD, efOldFilePath;

    ~TVlxExternalFileAttributes() { Clear(); }
    // Copies the five texts and forgets the old path.
    void Assign(const TVlxExternalFile& source);
    void Clear();
};

class TVlxCreditCard : public TVlxRecord {
public:
    TVlxCreditCard() = default;
    TVlxCreditCard(const QString& name, const QString& description, const QString& tags, const QString& note,
                   const QString& secNote, const QString& number, const QString& expiration,
                   const QString& cvv, const QString& pin);
    ~TVlxCreditCard() override;

    TVlxObjectType GetObjType() const override { return vlxCreditCard; }

    const QString& Number() const { return FNumber; }
    void SetNumber(QString value);
    const QString& Expiration() const { return FExpiration; }
    void SetExpiration(QString value);
    const QString& Cvv() const { return FCvv; }
    void SetCvv(QString value);
    const QString& Pin() const { return FPin; }
    void SetPin(QString value);
    // The expiration as a date-time; invalid when the text is not ISO 8601.
    QDateTime GetExpirationDate() const;
    // Stores the date in ISO 8601; an invalid date empties the text.
    void SetExpirationDate(const QDateTime& value);

private:
    friend struct TVlxFieldTables;
    QString FNumber, FExpiration, FCvv, FPin;
};

} // namespace VLX
