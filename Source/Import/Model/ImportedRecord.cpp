#include "ImportedRecord.h"

#include "DateText.h"
#include "Directory.h"
#include "Oxa.Wipe.h"

#include <QStringList>

#include <algorithm>

namespace Import {

using namespace VLX;

namespace {

const QString CrLf = QStringLiteral("\r\n");

// True when nothing but characters up to U+0020 remain after trimming.
bool IsBlank(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c <= u' '; });
}

void AddLineBreakIfNotEmpty(QString& text) {
    if (!text.isEmpty())
        text += CrLf;
}

void AddLineIfNotEmpty(QStringList& lines, const QString& label, const QString& value) {
    if (!value.isEmpty())
        lines << label + value;
}

void AddAssignmentIfNotEmpty(QString& text, const QString& label, const QString& value) {
    if (!value.isEmpty())
        text += label + value + CrLf;
}

} // namespace

QString VlxTypeDisplayName(TVlxObjectType type) {
    static const char* const Names[VlxObjectTypeCount] = {
        "Safe Box",    "Safe Box Group", "Account", "Secret Account", "File",
        "Certificate", "Credit Card",    "Station", "Configuration",  "External File",
    };
    return QString::fromLatin1(Names[type]);
}

TImportedRecord::TImportedRecord(TCommonLoader* loader, TBinaryList* binList, TDirectory* parent)
    : FBinList(binList), FLoader(loader), FParent(parent) {}

TImportedRecord::TImportedRecord(const TImportedRecord& source, int index)
    : TImportedRecord(source.FLoader, source.FBinList, nullptr) {
    FIndex = index;
    FMarked = source.FMarked;
    FTitle = source.FTitle;
    FDescription = source.FDescription;
    FImportedStr = source.FImportedStr;
    FUUId = source.FUUId;
    FURL = source.FURL;
    FUserName = source.FUserName;
    FPassword = source.FPassword;
    FNotes = source.FNotes;
    FSecNotes = source.FSecNotes;
    FLoginSite = source.FLoginSite;
    FTags.SetCommaText(source.FTags.CommaText());
    FCreation = source.FCreation;
    FLastMod = source.FLastMod;
    FLastAccess = source.FLastAccess;
    FExpire = source.FExpire;
    FIndexed = index >= 0;
    SetParent(source.FParent);
}

TImportedRecord::~TImportedRecord() {
    Oxa::WipeString(FPassword);
    Oxa::WipeString(FSecNotes);
}

void TImportedRecord::DeleteFile(int) {}

TImportedFileRec TImportedRecord::GetFile(int) const {
    return TImportedFileRec();
}

QString TImportedRecord::GetStringFields(int) const {
    return QString();
}

QString TImportedRecord::GetHiddenFields(int) const {
    return QString();
}

void TImportedRecord::AddFile(const QString&, std::int32_t) {}

std::unique_ptr<TImportedRecord> TImportedRecord::Clone(int index) const {
    return std::unique_ptr<TImportedRecord>(new TImportedRecord(*this, index));
}

TVlxObjectType TImportedRecord::GetVlxType() const {
    if (FVlxType != vlxSafeBox)
        return FVlxType;
    return FSecNotes.isEmpty() ? vlxAccount : vlxAccountSec;
}

void TImportedRecord::SetPassword(const QString& value) {
    if (&value == &FPassword)
        return;
    Oxa::WipeString(FPassword);
    FPassword = value;
}

void TImportedRecord::SetSecNotes(const QString& value) {
    if (&value == &FSecNotes)
        return;
    Oxa::WipeString(FSecNotes);
    FSecNotes = value;
}

void TImportedRecord::SetIndexed(bool value) {
    FIndexed = value;
    if (FIndex < 0)
        FIndex = 0;
}

void TImportedRecord::SetParent(TDirectory* folder) {
    if (FParent)
        FParent->DetachRecord(this);
    FParent = nullptr;
    if (folder)
        folder->AttachRecord(this);
}

void TImportedRecord::BuildStart() {
    FDoUnique = false;
    FUseField = false;
    FAction.Clear();
    FRestPath.clear();
}

// ---------------------------------------------------------------- names

QString TImportedRecord::UnrepeatableName() const {
    QString name;
    if (IsBlank(FTitle) && !FUUId.IsEmpty()) {
        // Named by its identifier; a suffix would not tell anything apart.
        name = FUUId.ToString();
    } else if (IsBlank(FTitle)) {
        // Neither title nor identifier: the login name, else "Record", with the
        // place in the source that keeps it apart from its like.
        name = (IsBlank(FUserName) ? QStringLiteral("Record") : FUserName.trimmed()) + QStringLiteral(" (") +
               QString::number(FUniqueIndex + 1) + u')';
    } else {
        name = FTitle;
        if (FDoUnique) {
            QString suffix = FUseField ? FUserName : FUUId.ToString();
            if (!FUseField && suffix.isEmpty())
                suffix = QString::number(FUniqueIndex);
            name += QStringLiteral(" (") + suffix + u')';
        }
    }
    if (FIndex >= 0)
        name += u'[' + QString::number(FIndex + 1) + u']';
    return name;
}

QString TImportedRecord::ParentPath() const {
    return FParent ? FParent->FullPath(0, QStringLiteral("-")) : QString();
}

QString TImportedRecord::GridPath() const {
    return GridPath(ParentPath());
}

QString TImportedRecord::GridPath(const QString& parentPath) const {
    if (!FParent || FParent->Level() < 0)
        return QString();
    return QStringLiteral(" (") + parentPath + u')';
}

QString TImportedRecord::UnrepeatableFullName() const {
    return UnrepeatableFullName(ParentPath());
}

QString TImportedRecord::UnrepeatableFullName(const QString& parentPath) const {
    return parentPath.isEmpty() ? UnrepeatableName() : parentPath + u'#' + UnrepeatableName();
}

QString TImportedRecord::UnifiedRestPathName() const {
    return FRestPath.isEmpty() ? UnrepeatableName() : FRestPath + u'-' + UnrepeatableName();
}

QString TImportedRecord::CreationStr() const {
    return ImportDateText(FCreation);
}

QString TImportedRecord::LastModStr() const {
    return ImportDateText(FLastMod);
}

// ---------------------------------------------------------------- grid and hint

QString TImportedRecord::GetColumnValue(int index) const {
    switch (index) {
    case 0:
        return FMarked ? QStringLiteral("\u2714") : QStringLiteral("  ");
    case 1:
        return u' ' + UnrepeatableName() + GridPath();
    case 2: {
        const TVlxObjectType type = GetVlxType();
        QString text = u' ' + Tags();
        if (type != vlxAccount && type != vlxAccountSec && GetFilesCount() > 0)
            text += QStringLiteral(" (file: ") + GetFile(0).Filename + u')';
        return text;
    }
    case 3:
        if (!FNotes.isEmpty())
            return u' ' + QString(FNotes).replace(CrLf, QStringLiteral(" \u0334 "));
        return FSecNotes.isEmpty() ? QString() : QStringLiteral("****");
    default:
        return QString();
    }
}

QString TImportedRecord::InfoStr() const {
    const TVlxObjectType type = GetVlxType();
    QStringList lines;
    lines << u'[' + VlxTypeDisplayName(type) + u']';
    if (FParent && FParent->Level() >= 0)
        lines << QStringLiteral("Path: ") + ParentPath();
    lines << QStringLiteral("Name: ") + UnrepeatableName();
    AddLineIfNotEmpty(lines, QStringLiteral("UUID: "), FUUId.ToString());
    AddLineIfNotEmpty(lines, QStringLiteral("Description: "), FDescription);
    AddLineIfNotEmpty(lines, QStringLiteral("Tags: "), Tags());
    if (!FNotes.isEmpty())
        lines << QStringLiteral("Note: ") +
                     (FNotes.size() > 200 ? FNotes.left(200) + QStringLiteral("...") : FNotes);

    const auto addLogin = [&] {
        AddLineIfNotEmpty(lines, QStringLiteral("Login site: "), FLoginSite);
        AddLineIfNotEmpty(lines, QStringLiteral("Server address: "), FURL);
        AddLineIfNotEmpty(lines, QStringLiteral("Login user: "), FUserName);
    };
    const auto addExists = [&](const QString& label) {
        lines << label + (FPassword.isEmpty() ? QStringLiteral("missing") : QStringLiteral("exists"));
    };
    const auto addFirstFile = [&] {
        if (GetFilesCount() > 0)
            lines << QStringLiteral("File: ") + GetFile(0).Filename;
    };
    switch (type) {
    case vlxAccount:
        AddLineIfNotEmpty(lines, QStringLiteral("Server address: "), FURL);
        AddLineIfNotEmpty(lines, QStringLiteral("Login site: "), FLoginSite);
        AddLineIfNotEmpty(lines, QStringLiteral("Login user: "), FUserName);
        addExists(QStringLiteral("Password: "));
        break;
    case vlxAccountSec:
        if (!FSecNotes.isEmpty())
            lines << QStringLiteral("Secret Note: ****");
        addLogin();
        addExists(QStringLiteral("Password: "));
        break;
    case vlxFile:
        AddLineIfNotEmpty(lines, QStringLiteral("Secret Note: "), FSecNotes);
        addLogin();
        addExists(QStringLiteral("Password: "));
        addFirstFile();
        break;
    case vlxCertificate:
        AddLineIfNotEmpty(lines, QStringLiteral("Secret Note: "), FSecNotes);
        addLogin();
        addFirstFile();
        addExists(QStringLiteral("File Password: "));
        break;
    default:
        break;
    }
    return lines.join(CrLf);
}

// ---------------------------------------------------------------- server record

QString TImportedRecord::VlxRecNotes() const {
    const TVlxObjectType type = GetVlxType();
    QString text = FNotes;
    if (GetFieldsCount() > 0) {
        AddLineBreakIfNotEmpty(text);
        for (int i = 0; i < GetFieldsCount(); ++i)
            text += GetStringFields(i) + CrLf;
    }
    if (type == vlxAccount && GetHiddenCount() > 0) {
        AddLineBreakIfNotEmpty(text);
        for (int i = 0; i < GetHiddenCount(); ++i)
            text += GetHiddenFields(i) + CrLf;
    } else if (type == vlxFile || type == vlxCertificate) {
        AddLineBreakIfNotEmpty(text);
        AddAssignmentIfNotEmpty(text, QStringLiteral("Login site="), FLoginSite);
        AddAssignmentIfNotEmpty(text, QStringLiteral("Server address="), FURL);
        AddAssignmentIfNotEmpty(text, QStringLiteral("Login user="), FUserName);
    }
    AddLineBreakIfNotEmpty(text);
    if (FCreation.isValid())
        text += QStringLiteral("Created ") + CreationStr() + CrLf;
    if (FLastMod.isValid())
        text += QStringLiteral("Last modified ") + LastModStr() + CrLf;
    if (!FImportedStr.isEmpty())
        text += FImportedStr + CrLf;
    return text;
}

QString TImportedRecord::VlxRecSecNotes() const {
    QString text = FSecNotes;
    if (GetHiddenCount() > 0) {
        AddLineBreakIfNotEmpty(text);
        for (int i = 0; i < GetHiddenCount(); ++i)
            text += GetHiddenFields(i) + CrLf;
    }
    if (GetVlxType() == vlxFile) {
        AddLineBreakIfNotEmpty(text);
        if (!FPassword.isEmpty())
            text += CrLf + QStringLiteral("Password=") + FPassword;
    }
    return text;
}

std::unique_ptr<TVlxObject> TImportedRecord::CreateVlxObject() const {
    std::unique_ptr<TVlxObject> object;
    switch (GetVlxType()) {
    case vlxAccount:
        object = std::make_unique<TVlxAccount>(UnifiedRestPathName(), FDescription, Tags(), VlxRecNotes(),
                                               QString(), FPassword, FUserName, FURL, FLoginSite);
        break;
    case vlxAccountSec:
        object = std::make_unique<TVlxSecAccount>(UnifiedRestPathName(), FDescription, Tags(), VlxRecNotes(),
                                                  QString(), FPassword, FUserName, FURL, FLoginSite,
                                                  VlxRecSecNotes());
        break;
    default:
        return nullptr;
    }
    object->SetMark(true);
    return object;
}

} // namespace Import
