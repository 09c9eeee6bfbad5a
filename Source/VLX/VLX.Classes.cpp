#include "VLX.Classes.h"

#include "Oxa.Wipe.h"
#include "VLX.Fields.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace VLX {

namespace {

const QString TypeNames[VlxObjectTypeCount] = {
    QStringLiteral("SAFEBOX"),       QStringLiteral("SAFEBOX_GROUP"), QStringLiteral("account"),
    QStringLiteral("account-sec"),   QStringLiteral("file"),          QStringLiteral("cert"),
    QStringLiteral("ccard"),         QStringLiteral("station"),       QString(),
    QStringLiteral("external-file"),
};

const QString LauncherNames[] = {
    QStringLiteral("NONE"),   QStringLiteral("REMOTE_DESKTOP"),
    QStringLiteral("SSH"),    QStringLiteral("SFTP"),
    QStringLiteral("SCP"),    QStringLiteral("TELNET"),
    QStringLiteral("FTP"),    QStringLiteral("RASDIAL"),
    QStringLiteral("WINBOX"),
};

const QString CrLf = QStringLiteral("\r\n");
const QString Lf = QStringLiteral("\n");
const QString Mnemo = QStringLiteral("\\n");

// Replaces a secret text, wiping the old one first.
void ReplaceSecret(QString& field, QString value) {
    Oxa::WipeString(field);
    field = std::move(value);
}

void AssignIfNotEmpty(QString& field, const QString& value) {
    if (!value.isEmpty())
        field = value;
}

// A secret's old text is wiped before it is replaced.
void TakeIfNotEmpty(const TVlxField& field, QString& target, const QString& value) {
    if (value.isEmpty())
        return;
    if (field.Secret)
        ReplaceSecret(target, value);
    else
        target = value;
}

bool HasField(std::span<const TVlxField> fields, QString TVlxRecord::*member) {
    return std::any_of(fields.begin(), fields.end(), [&](const TVlxField& f) { return f.Member == member; });
}

QString BoolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A tag needs quotes when it holds a blank, a control character, a comma or a quote.
bool NeedsQuotes(const QString& tag) {
    return std::any_of(tag.begin(), tag.end(), [](QChar c) { return c <= u' ' || c == u',' || c == u'"'; });
}

bool IsBlank(QChar c) {
    return c <= u' ';
}

// Reads a double-quoted text starting at pos (on the opening quote); doubled
// quotes stand for one. Leaves pos after the closing quote (or at the end).
QString ExtractQuoted(const QString& text, qsizetype& pos) {
    QString result;
    ++pos;
    while (pos < text.size()) {
        if (text[pos] == u'"') {
            if (pos + 1 < text.size() && text[pos + 1] == u'"') {
                result += u'"';
                pos += 2;
                continue;
            }
            ++pos;
            break;
        }
        result += text[pos++];
    }
    return result;
}

} // namespace

// ---------------------------------------------------------------- type names

QString VlxTypeName(TVlxObjectType type) {
    return TypeNames[type];
}

int VlxTypeIndex(const QString& name) {
    const auto type = FindVlxType(name);
    return type ? int(*type) : 255;
}

std::optional<TVlxObjectType> FindVlxType(const QString& name) {
    // The names differ even ignoring case, so an exact match is the first
    // match; it is also what the server sends.
    for (int i = 0; i < VlxObjectTypeCount; ++i)
        if (TypeNames[i] == name)
            return TVlxObjectType(i);
    for (int i = 0; i < VlxObjectTypeCount; ++i)
        if (TypeNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return TVlxObjectType(i);
    return std::nullopt;
}

TVlxObjectType VlxTypeOf(const QString& name) {
    if (const auto type = FindVlxType(name))
        return *type;
    throw EVlxError(QStringLiteral("Unknown VLX object type/template (\"%1\")").arg(name));
}

QString VlxLauncherName(TVlxLauncher launcher) {
    return LauncherNames[launcher];
}

TVlxLauncher VlxLauncherOf(const QString& name) {
    for (int i = 0; i < int(std::size(LauncherNames)); ++i)
        if (LauncherNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return TVlxLauncher(i);
    return vlxLauncherNone;
}

QDateTime VlxMillisecondsToDateTime(qint64 milliseconds) {
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

// ---------------------------------------------------------------- line ends

QString JSToStr(QString text) {
    if (text.size() == 4 && text == u"null")
        return QString();
    // Most values have no line break: they are handed on as they are.
    if (!text.contains(u'\n'))
        return text;
    const qsizetype breaks = text.count(u'\n');
    QString result(text.size() + breaks, Qt::Uninitialized);
    QChar* out = result.data();
    for (const QChar c : std::as_const(text)) {
        if (c == u'\n')
            *out++ = u'\r';
        *out++ = c;
    }
    // The text may be a secret field's value.
    Oxa::WipeString(text);
    return result;
}

QString JSToMnemo(const QString& text) {
    if (text == u"null")
        return QString();
    return QString(text).replace(Lf, Mnemo);
}

QString TextToJS(const QString& text) {
    return QString(text).replace(CrLf, Lf);
}

QString TextToMnemo(const QString& text) {
    return QString(text).replace(CrLf, Mnemo);
}

QString MnemoToStr(const QString& text) {
    return QString(text).replace(Mnemo, CrLf);
}

// ---------------------------------------------------------------- TTagList

qsizetype TTagList::LowerBound(const QString& tag) const {
    // An own collator per thread: Qt's shared one is not released at exit.
    thread_local const QCollator collator;
    const auto it = std::lower_bound(FTags.begin(), FTags.end(), tag, [](const QString& a, const QString& b) {
        const int c = collator.compare(a, b);
        // Texts the collation deems equal still get a fixed order.
        return c != 0 ? c < 0 : a < b;
    });
    return it - FTags.begin();
}

bool TTagList::Add(QString tag) {
    if (tag.isEmpty())
        return false;
    const qsizetype pos = LowerBound(tag);
    if (pos < FTags.size() && FTags[pos] == tag)
        return false;
    FTags.insert(pos, std::move(tag));
    return true;
}

bool TTagList::Contains(const QString& tag) const {
    const qsizetype pos = LowerBound(tag);
    return pos < FTags.size() && FTags[pos] == tag;
}

QString TTagList::CommaText() const {
    QStringList parts;
    parts.reserve(FTags.size());
    for (const QString& tag : FTags)
        parts << (NeedsQuotes(tag)
                      ? u'"' + QString(tag).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"'
                      : tag);
    return parts.join(u',');
}

void TTagList::SetCommaText(const QString& text) {
    FTags.clear();
    const qsizetype n = text.size();
    qsizetype pos = 0;
    const auto skipBlanks = [&] {
        while (pos < n && IsBlank(text[pos]))
            ++pos;
    };
    skipBlanks();
    while (pos < n) {
        if (text[pos] == u'"') {
            Add(ExtractQuoted(text, pos));
        } else {
            const qsizetype start = pos;
            while (pos < n && !IsBlank(text[pos]) && text[pos] != u',')
                ++pos;
            Add(text.mid(start, pos - start));
        }
        skipBlanks();
        if (pos < n && text[pos] == u',') {
            ++pos;
            skipBlanks();
        }
    }
}

// ---------------------------------------------------------------- TBodyStringList

void TBodyStringList::Add(const QString& name, const QString& value) {
    FLines << name + NameValueSeparator() + value;
}

QString TBodyStringList::Name(int index) const {
    const QString& line = FLines.at(index);
    const qsizetype sep = line.indexOf(NameValueSeparator());
    return sep < 0 ? QString() : line.left(sep);
}

QString TBodyStringList::ValueFromIndex(int index) const {
    const QString& line = FLines.at(index);
    const qsizetype sep = line.indexOf(NameValueSeparator());
    return sep < 0 ? QString() : line.mid(sep + 1);
}

QString TBodyStringList::Value(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (Name(i).compare(name, Qt::CaseInsensitive) == 0)
            return ValueFromIndex(i);
    return QString();
}

void TBodyStringList::Clear() {
    for (QString& line : FLines)
        Oxa::WipeString(line);
    FLines.clear();
}

// ---------------------------------------------------------------- TVlxObject

TVlxObject::TVlxObject(const QString& name) : FName(name) {}

TVlxObject::~TVlxObject() = default;

bool TVlxObject::AssignNonEmptyFieldsFrom(const TVlxObject& source) {
    if (source.GetObjType() != GetObjType())
        return false;
    FMark = source.FMark;
    FModified = source.FModified;
    FModifiedUTC = source.FModifiedUTC;
    return true;
}

void TVlxObject::GetSecureFieldsFrom(const TVlxObject& source) {
    if (source.FId > 0)
        FId = source.FId;
    AssignIfNotEmpty(FName, source.FName);
    FSecureFieldsUsed = true;
    FNeedsToBeDecrypted = FNeedsToBeDecrypted || source.FNeedsToBeDecrypted;
}

void TVlxObject::SaveToList(QStringList& list) const {
    list.clear();
    list << QStringLiteral("id= ") + QString::number(FId) << QStringLiteral("name = ") + FName;
}

void TVlxObject::WipeStrings() {}

void TVlxObject::AddSecretLine(QStringList& list, const QString& key, const QString& value) const {
    if (FSecureFieldsUsed)
        list << key + (value.isEmpty() ? QString() : QStringLiteral("****"));
}

// ---------------------------------------------------------------- TVlxStation

TVlxStation::~TVlxStation() {
    WipeOwn();
}

void TVlxStation::SaveToList(QStringList&) const {
    throw EVlxError(QStringLiteral("N/A"));
}

void TVlxStation::WipeStrings() {
    TVlxObject::WipeStrings();
    WipeOwn();
}

void TVlxStation::SetCurrentPassword(QString value) {
    ReplaceSecret(FCurrentPassword, std::move(value));
}

void TVlxStation::WipeOwn() {
    Oxa::WipeString(FCurrentPassword);
}

// ---------------------------------------------------------------- TVlxConfiguration

void TVlxConfiguration::SaveToList(QStringList& list) const {
    TVlxObject::SaveToList(list);
    list << QStringLiteral("seedBase = ") + FSeedBase << QStringLiteral("pattern = ") + FPattern;
}

// ---------------------------------------------------------------- TVlxSafeBox

TVlxSafeBox::TVlxSafeBox(const QString& name, const QString& passwordPattern, bool privateBox,
                         qint32 /*parentId*/)
    : TVlxObject(name), FPasswordPattern(passwordPattern), FPrivateBox(privateBox) {}

TVlxSafeBox::~TVlxSafeBox() {
    Oxa::WipeString(FPasswordPattern);
}

QString TVlxSafeBox::GetPrivacyText() const {
    return FPrivateBox ? QStringLiteral(" - private") : QStringLiteral(" - shared");
}

QString TVlxSafeBox::GetUniqueName() const {
    if (!FOwnerName.isEmpty() && !FDomainName.isEmpty())
        return QStringLiteral("%1 (%2, %3)").arg(Name(), FOwnerName, FDomainName);
    if (!FOwnerName.isEmpty() || !FDomainName.isEmpty())
        return QStringLiteral("%1 (%2)").arg(Name(), FOwnerName + FDomainName);
    return Name();
}

void TVlxSafeBox::SaveToList(QStringList& list) const {
    TVlxObject::SaveToList(list);
    list << QStringLiteral("description = ") + FDescription
         << QStringLiteral("passwordPattern = ") + FPasswordPattern
         << QStringLiteral("privateBox = ") + BoolText(FPrivateBox)
         << QStringLiteral("parentId = ") + QString::number(FParentId)
         << QStringLiteral("externalFilesPath = ") + FExternalFilesPath;
}

void TVlxSafeBox::WipeStrings() {
    TVlxObject::WipeStrings();
    Oxa::WipeString(FPasswordPattern);
}

void TVlxSafeBox::SetPasswordPattern(QString value) {
    ReplaceSecret(FPasswordPattern, std::move(value));
}

void TVlxSafeBox::SetWatchedChanges(bool value) {
    FWatchedChanges = value;
    FWatchedChangesModified = true;
}

void TVlxSafeBox::SetWatchedAccesses(bool value) {
    FWatchedAccesses = value;
    FWatchedAccessesModified = true;
}

void TVlxSafeBox::ClearWatched(TVlxWatchedSet which) {
    if (which.Contains(wtChanges))
        FWatchedChangesModified = false;
    if (which.Contains(wtAccesses))
        FWatchedAccessesModified = false;
}

// ---------------------------------------------------------------- TVlxRecord

TVlxRecord::TVlxRecord(const QString& name, const QString& description, const QString& tags,
                       const QString& note)
    : TVlxObject(name), FDescription(description), FNote(note) {
    FTags.SetCommaText(tags);
}

bool TVlxRecord::AssignNonEmptyFieldsFrom(const TVlxObject& source) {
    if (!TVlxObject::AssignNonEmptyFieldsFrom(source))
        return false;
    const auto& other = static_cast<const TVlxRecord&>(source);
    if (!other.FTags.IsEmpty())
        FTags = other.FTags;
    for (const TVlxField& field : VlxFields(GetObjType()))
        TakeIfNotEmpty(field, this->*field.Member, other.*field.Member);
    return true;
}

void TVlxRecord::GetSecureFieldsFrom(const TVlxObject& source) {
    TVlxObject::GetSecureFieldsFrom(source);
    const auto* other = dynamic_cast<const TVlxRecord*>(&source);
    if (!other)
        return;
    if (!other->FTags.IsEmpty())
        FTags = other->FTags;
    // Of another kind only the fields both kinds have (their common classes).
    const std::span<const TVlxField> theirs = VlxFields(source.GetObjType());
    for (const TVlxField& field : VlxFields(GetObjType()))
        if (HasField(theirs, field.Member))
            TakeIfNotEmpty(field, this->*field.Member, other->*field.Member);
}

void TVlxRecord::SaveToList(QStringList& list) const {
    TVlxObject::SaveToList(list);
    list << QStringLiteral("tags = ") + Tags() << QStringLiteral("launcher = ") + VlxLauncherName(FLauncher);
    for (const TVlxField& field : VlxFields(GetObjType())) {
        const QString key = QLatin1String(field.Key) + QStringLiteral(" = ");
        if (field.Secret)
            AddSecretLine(list, key, this->*field.Member);
        else
            list << key + this->*field.Member;
    }
}

void TVlxRecord::WipeStrings() {
    TVlxObject::WipeStrings();
    WipeSecretFields();
    SetSecureFieldsUsed(false);
}

void TVlxRecord::SetSecNote(QString value) {
    ReplaceSecret(FSecNote, std::move(value));
}

void TVlxRecord::WipeSecretFields() {
    for (const TVlxField& field : VlxFields(GetObjType()))
        if (field.Secret)
            Oxa::WipeString(this->*field.Member);
}

// ---------------------------------------------------------------- TVlxAccountCommon

TVlxAccountCommon::TVlxAccountCommon(const QString& name, const QString& description, const QString& tags,
                                     const QString& note, const QString& passwordPattern,
                                     const QString& password, const QString& site)
    : TVlxRecord(name, description, tags, note), FLoginSite(site), FPasswordPattern(passwordPattern),
      FPassword(password), FPasswordRe(password) {
    SetSecureFieldsUsed(true);
}

void TVlxAccountCommon::SetPassword(QString value) {
    ReplaceSecret(FPassword, value);
    ReplaceSecret(FPasswordRe, std::move(value));
}

void TVlxAccountCommon::SetPasswordRe(QString value) {
    ReplaceSecret(FPasswordRe, std::move(value));
}

// ---------------------------------------------------------------- TVlxAccount

TVlxAccount::TVlxAccount(const QString& name, const QString& description, const QString& tags,
                         const QString& note, const QString& passwordPattern, const QString& password,
                         const QString& loginName, const QString& serverAddress, const QString& site)
    : TVlxAccountCommon(name, description, tags, note, passwordPattern, password, site),
      FLoginName(loginName), FServerAddress(serverAddress) {}

TVlxAccount::~TVlxAccount() {
    WipeSecretFields();
}

// ---------------------------------------------------------------- TVlxSecAccount

TVlxSecAccount::TVlxSecAccount(const QString& name, const QString& description, const QString& tags,
                               const QString& note, const QString& passwordPattern, const QString& password,
                               const QString& secLoginName, const QString& secServerAddress,
                               const QString& site, const QString& secNote)
    : TVlxAccountCommon(name, description, tags, note, passwordPattern, password, site),
      FSecLoginName(secLoginName), FSecServerAddress(secServerAddress) {
    SetSecNote(secNote);
}

TVlxSecAccount::~TVlxSecAccount() {
    WipeSecretFields();
}

void TVlxSecAccount::SetSecLoginName(QString value) {
    ReplaceSecret(FSecLoginName, std::move(value));
}

void TVlxSecAccount::SetSecServerAddress(QString value) {
    ReplaceSecret(FSecServerAddress, std::move(value));
}

// ---------------------------------------------------------------- TVlxFile

TVlxFile::TVlxFile(const QString& name, const QString& description, const QString& tags, const QString& note,
                   const QString& secNote, const QString& fileName, const QByteArray* stream, bool ownStream)
    : TVlxRecord(name, description, tags, note), FFileName(fileName) {
    SetSecNote(secNote);
    SetSecureFieldsUsed(true);
    if (ownStream && stream)
        SetOwnedStream(*stream);
    else
        SetBorrowedStream(stream);
}

TVlxFile::TVlxFile(const QString& name, const QString& description, const QString& tags, const QString& note,
                   const QString& secNote, const QString& fileName, const QByteArray& bytes)
    : TVlxFile(name, description, tags, note, secNote, fileName, &bytes, true) {}

TVlxFile::TVlxFile(const QString& name, const QString& description, const QString& tags, const QString& note,
                   const QString& secNote, const QString& fileName, const char* data, qsizetype length)
    : TVlxFile(name, description, tags, note, secNote, fileName, QByteArray(data, length)) {}

TVlxFile::~TVlxFile() {
    WipeSecretFields();
}

bool TVlxFile::AssignNonEmptyFieldsFrom(const TVlxObject& source) {
    if (!TVlxRecord::AssignNonEmptyFieldsFrom(source))
        return false;
    const auto& other = static_cast<const TVlxFile&>(source);
    if (other.FStream && !other.FStream->isEmpty())
        SetOwnedStream(*other.FStream);
    return true;
}

void TVlxFile::SetOwnedStream(QByteArray bytes) {
    FOwnedStream = std::make_unique<QByteArray>(std::move(bytes));
    FStream = FOwnedStream.get();
}

void TVlxFile::SetBorrowedStream(const QByteArray* stream) {
    FOwnedStream.reset();
    FStream = stream;
}

qint64 TVlxFile::FileSizeApprox() const {
    if (FFileSizeApprox == 0 && FStream)
        return FStream->size();
    return FFileSizeApprox;
}

bool TVlxFile::LoadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    SetOwnedStream(file.readAll());
    FFileName = QFileInfo(path).fileName();
    return true;
}

QString TVlxFile::BuildPath(const QString& directory, const QString& localFile) const {
    if (!localFile.isEmpty())
        return localFile;
    if (directory.isEmpty())
        return FFileName;
    return directory.endsWith(u'/') ? directory + FFileName : directory + u'/' + FFileName;
}

void TVlxFile::SaveToFile(const QString& directory, const QString& localFile) const {
    const QString path = BuildPath(directory, localFile);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EVlxError(QStringLiteral("Cannot create file %1").arg(path));
    if (FStream)
        file.write(*FStream);
}

// ---------------------------------------------------------------- TVlxCertificate

TVlxCertificate::TVlxCertificate(const QString& name, const QString& description, const QString& tags,
                                 const QString& note, const QString& secNote, const QString& fileName,
                                 const QString& alias, const QString& filePassword, const QByteArray* stream,
                                 bool ownStream)
    : TVlxFile(name, description, tags, note, secNote, fileName, stream, ownStream), FAlias(alias),
      FFilePassword(filePassword) {}

TVlxCertificate::TVlxCertificate(const QString& name, const QString& description, const QString& tags,
                                 const QString& note, const QString& secNote, const QString& fileName,
                                 const QString& alias, const QString& filePassword, const QByteArray& bytes)
    : TVlxCertificate(name, description, tags, note, secNote, fileName, alias, filePassword, &bytes, true) {}

TVlxCertificate::TVlxCertificate(const QString& name, const QString& description, const QString& tags,
                                 const QString& note, const QString& secNote, const QString& fileName,
                                 const QString& alias, const QString& filePassword, const char* data,
                                 qsizetype length)
    : TVlxCertificate(name, description, tags, note, secNote, fileName, alias, filePassword,
                      QByteArray(data, length)) {}

TVlxCertificate::~TVlxCertificate() {
    WipeSecretFields();
}

void TVlxCertificate::SetAlias(QString value) {
    ReplaceSecret(FAlias, std::move(value));
}

void TVlxCertificate::SetFilePassword(QString value) {
    ReplaceSecret(FFilePassword, std::move(value));
}

// ---------------------------------------------------------------- TVlxExternalFile

TVlxExternalFile::TVlxExternalFile(const QString& name, const QString& description, const QString& tags,
                                   const QString& note, const QString& sourceFileName,
                                   const QString& filePath, const QString& key, const QString& iv,
                                   const QString& aad, qint64 fileSize)
    : TVlxFile(name, description, tags, note, QString(), QString(), nullptr, false),
      FefOrigFileName(sourceFileName), FefKey(key), FefIV(iv), FefAAD(aad), FFileSize(fileSize),
      FFileSizeAsString(QString::number(fileSize)) {
    SetefFilePath(filePath);
}

TVlxExternalFile::~TVlxExternalFile() {
    WipeSecretFields();
}

void TVlxExternalFile::SetefFilePath(QString value) {
    value.replace(u'/', u'\\');
    FefFilePath = std::move(value);
}

void TVlxExternalFile::SetefKey(QString value) {
    ReplaceSecret(FefKey, std::move(value));
}

void TVlxExternalFileAttributes::Assign(const TVlxExternalFile& source) {
    efOrigFileName = source.efOrigFileName();
    efFilePath = source.efFilePath();
    ReplaceSecret(efKey, source.efKey());
    efIV = source.efIV();
    efAAD = source.efAAD();
    efOldFilePath.clear();
}

void TVlxExternalFileAttributes::Clear() {
    efOrigFileName.clear();
    efFilePath.clear();
    Oxa::WipeString(efKey);
    efIV.clear();
    efAAD.clear();
    efOldFilePath.clear();
}

// ---------------------------------------------------------------- TVlxCreditCard

TVlxCreditCard::TVlxCreditCard(const QString& name, const QString& description, const QString& tags,
                               const QString& note, const QString& secNote, const QString& number,
                               const QString& expiration, const QString& cvv, const QString& pin)
    : TVlxRecord(name, description, tags, note), FNumber(number), FExpiration(expiration), FCvv(cvv),
      FPin(pin) {
    SetSecNote(secNote);
    SetSecureFieldsUsed(true);
}

TVlxCreditCard::~TVlxCreditCard() {
    WipeSecretFields();
}

void TVlxCreditCard::SetNumber(QString value) {
    ReplaceSecret(FNumber, std::move(value));
}
void TVlxCreditCard::SetExpiration(QString value) {
    ReplaceSecret(FExpiration, std::move(value));
}
void TVlxCreditCard::SetCvv(QString value) {
    ReplaceSecret(FCvv, std::move(value));
}
void TVlxCreditCard::SetPin(QString value) {
    ReplaceSecret(FPin, std::move(value));
}

QDateTime TVlxCreditCard::GetExpirationDate() const {
    return QDateTime::fromString(FExpiration, Qt::ISODate);
}

void TVlxCreditCard::SetExpirationDate(const QDateTime& value) {
    SetExpiration(value.isValid() ? value.toString(Qt::ISODate) : QString());
}

} // namespace VLX
