// Reading a 1PUX archive: the two passes, the archive entries, and the JSON of
// accounts, vaults and items.

#include "Import.OnePassword.h"

#include "Oxa.LargeBlock.h"
#include "Oxa.Wipe.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QPair>
#include <QSet>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <zip.h>

#include <functional>
#include <vector>

namespace Import {

using namespace VLX;

namespace {

using TJson = rapidjson::Value;

const QString ExportDataName = QStringLiteral("export.data");
const QString FilesPrefix = QStringLiteral("files/");

// Values nested deeper than this are not read: no real field comes near it.
constexpr int MaxValueDepth = 16;

struct TCategory {
    const char* Code;
    const char* Description;
};

// Codes not listed read as Login Credentials.
constexpr TCategory Categories[] = {
    {"001", "Login Credentials"},
    {"002", "Credit card"},
    {"003", "Secure Note"},
    {"004", "Identitiy"},
    {"005", "Password"},
    {"006", "Document"},
    {"100", "Software License"},
    {"101", "Bank Account"},
    {"102", "Database"},
    {"103", "Driver License"},
    {"104", "Outdoor License"},
    {"105", "Membership"},
    {"106", "Passport"},
    {"107", "Reward Program"},
    {"108", "Socal Security Number"},
    {"109", "Router"},
    {"110", "Server"},
    {"111", "Email Account"},
    {"112", "API Credentials"},
    {"113", "Medical Record"},
    {"114", "SSH Key"},
    {"115", "Crypto Wallet"},
};


const TJson* Member(const TJson& object, const char* name) {
    if (!object.IsObject())
        return nullptr;
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

const TJson* ObjectMember(const TJson& object, const char* name) {
    const TJson* value = Member(object, name);
    return value && value->IsObject() ? value : nullptr;
}

const TJson* ArrayMember(const TJson& object, const char* name) {
    const TJson* value = Member(object, name);
    return value && value->IsArray() ? value : nullptr;
}

QString Text(const TJson& value) {
    return value.IsString() ? QString::fromUtf8(value.GetString(), qsizetype(value.GetStringLength()))
                            : QString();
}

QString TextMember(const TJson& object, const char* name) {
    const TJson* value = Member(object, name);
    return value ? Text(*value) : QString();
}

// Texts as they are, numbers in decimal, true and false as words; empty for the rest.
QString ScalarText(const TJson& value) {
    if (value.IsString())
        return Text(value);
    if (value.IsInt64())
        return QString::number(value.GetInt64());
    if (value.IsUint64())
        return QString::number(value.GetUint64());
    if (value.IsDouble())
        return QString::number(value.GetDouble(), 'g', 17);
    if (value.IsBool())
        return value.GetBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

// Identifiers are the first 16 bytes of the text, zero-filled, so that the same
// export always gives the same names; shown in the text's order.
TUUID UuidFromText(const QString& text) {
    const QByteArray bytes = text.toUtf8().left(16);
    QByteArray reversed(16, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        reversed[15 - i] = bytes[i];
    return TUUID::FromBytes(reversed);
}

// Exports hold real line feeds; a backslash followed by n is user text.
QString NotesText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

QString AssignmentOrValue(const QString& title, const QString& value) {
    return title.isEmpty() ? value : title + u'=' + value;
}

struct TValueLine {
    QString Name;
    QString Value;
};

// A section field as read: its title and id, the kind of its value, and the
// value's parts.
struct TField {
    QString Title;
    QString Id;
    QString Kind;
    std::vector<TValueLine> Lines;

    QString LineValue(const QString& name) const {
        for (const TValueLine& line : Lines)
            if (line.Name == name)
                return line.Value;
        return QString();
    }
    ~TField() {
        for (TValueLine& line : Lines)
            Oxa::WipeString(line.Value);
    }
};

// Texts and numbers give a line each (empty texts none); true and false are kept
// as words; arrays and objects give the lines of their elements and members. A
// null value of the field itself gives an empty line, so the field is not lost.
void AddValueLines(const QString& name, const TJson& value, std::vector<TValueLine>& lines, int depth) {
    if (value.IsArray()) {
        if (depth < MaxValueDepth)
            for (const TJson& element : value.GetArray())
                AddValueLines(name, element, lines, depth + 1);
    } else if (value.IsObject()) {
        if (depth < MaxValueDepth)
            for (const auto& member : value.GetObject())
                AddValueLines(Text(member.name), member.value, lines, depth + 1);
    } else if (value.IsNull()) {
        if (depth == 0)
            lines.push_back({name, QString()});
    } else if (QString text = ScalarText(value); !text.isEmpty()) {
        lines.push_back({name, std::move(text)});
    }
}

// A field needs a title, an id and an object value; the value's member names
// the kind.
bool ReadField(const TJson& field, TField& result) {
    const TJson* title = Member(field, "title");
    const TJson* id = Member(field, "id");
    const TJson* value = ObjectMember(field, "value");
    if (!title || !id || !value)
        return false;
    result.Title = Text(*title);
    result.Id = Text(*id);
    for (const auto& member : value->GetObject()) {
        result.Kind = Text(member.name);
        AddValueLines(result.Kind, member.value, result.Lines, 0);
    }
    return true;
}

QString MonthYearText(qint64 number) {
    return QString::asprintf("%.4d-%.2d-%.2d", int(number / 100), int(number % 100), 15);
}

QString DateText(qint64 seconds) {
    const QDate date = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).date();
    return QLocale().toString(date, QLocale::ShortFormat);
}

QDateTime TimeMember(const TJson& item, const char* name) {
    const TJson* value = Member(item, name);
    if (value && value->IsInt64() && value->GetInt64() > 0)
        return QDateTime::fromSecsSinceEpoch(value->GetInt64(), Qt::UTC);
    return QDateTime();
}

// Reads a whole entry into the buffer that reserve hands out for its declared
// size. The size is checked against the limit first, and the entry must end
// where it said (libzip checks the CRC on reaching the end).
bool ReadZipEntry(zip* archive, std::int64_t index, std::int64_t limit,
                  const std::function<char*(std::size_t)>& reserve, QString& error) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        error = QString::fromUtf8(zip_strerror(archive));
        return false;
    }
    if (stat.size > zip_uint64_t(limit)) {
        error = QStringLiteral("it is too large (%1 bytes)").arg(stat.size);
        return false;
    }
    zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!file) {
        error = QString::fromUtf8(zip_strerror(archive));
        return false;
    }
    char* buffer = reserve(std::size_t(stat.size));
    zip_uint64_t done = 0;
    bool ok = true;
    while (ok && done < stat.size) {
        const zip_int64_t read = zip_fread(file, buffer + done, stat.size - done);
        if (read <= 0)
            ok = false;
        else
            done += zip_uint64_t(read);
    }
    char extra = 0;
    if (ok && zip_fread(file, &extra, 1) != 0)
        ok = false;
    if (!ok)
        error = QString::fromUtf8(zip_file_strerror(file));
    zip_fclose(file);
    if (!ok && error.isEmpty())
        error = QStringLiteral("the entry is damaged");
    return ok;
}

} // namespace

// The JSON of export.data read into folders and records.
struct T1PUXLoader::TParser {
    T1PUXLoader& Loader;
    bool GroupsOnly;

    struct TVault {
        const TJson* Json = nullptr;
        QString Name;
        TUUID Id;
        QString DisplayName;
    };

    void JsonError() const {
        Loader.ShowError(QStringLiteral("JSON parsing error on \"%1\"").arg(Loader.PUXFilename()));
    }

    bool Run(const TJson& json) {
        std::vector<TVault> vaults;
        if (!CollectVaults(json, vaults))
            return false;
        if (GroupsOnly) {
            for (const TVault& vault : vaults)
                Loader.RootDir()->AddSubDir(vault.Name, vault.Id);
            Loader.RootDir()->CreateUniqueSubdirNames();
            return true;
        }
        // Without a Clear after the groups pass its folders are still there, one
        // per vault in order.
        TDirectory* root = Loader.RootDir();
        const bool reuse = std::size_t(root->SubDirCount()) == vaults.size();
        for (std::size_t i = 0; i < vaults.size(); ++i) {
            const TVault& vault = vaults[i];
            if (!Loader.FAllowedVaults.isEmpty() && !Loader.FAllowedVaults.contains(vault.DisplayName))
                continue;
            TDirectory* folder = reuse ? root->SubDir(int(i)) : nullptr;
            if (!folder || folder->PureName() != vault.Name || folder->UUId() != vault.Id)
                folder = root->AddSubDir(vault.Name, vault.Id);
            if (const TJson* items = ArrayMember(*vault.Json, "items"); items && !ReadItems(*items, folder))
                return false;
        }
        Loader.RootDir()->CreateUniqueSubdirNames();
        return true;
    }

    // Every vault of every account, with the display name its folder gets: vaults
    // that share a name carry their identifier.
    bool CollectVaults(const TJson& root, std::vector<TVault>& vaults) const {
        const TJson* accounts = ArrayMember(root, "accounts");
        if (!accounts)
            return true;
        for (const TJson& account : accounts->GetArray()) {
            const TJson* list = ArrayMember(account, "vaults");
            if (!list)
                continue;
            for (const TJson& json : list->GetArray()) {
                if (!json.IsObject())
                    continue;
                const TJson* attrs = ObjectMember(json, "attrs");
                if (!attrs || !Member(*attrs, "name")) {
                    JsonError();
                    return false;
                }
                TVault vault;
                vault.Json = &json;
                vault.Name = TextMember(*attrs, "name");
                const QString uuid = TextMember(*attrs, "uuid");
                vault.Id = uuid.isEmpty() ? TUUID::FromInteger(std::uint32_t(vaults.size() + 1))
                                          : UuidFromText(uuid);
                vaults.push_back(std::move(vault));
            }
        }
        QHash<QString, int> counts;
        QSet<QPair<QString, QString>> seen;
        for (std::size_t i = 0; i < vaults.size(); ++i) {
            TVault& vault = vaults[i];
            ++counts[vault.Name];
            // Identifiers cut to 16 bytes may meet; the position keeps such vaults apart.
            if (seen.contains({vault.Name, vault.Id.ToString()}))
                vault.Id = TUUID::FromInteger(std::uint32_t(i + 1));
            seen.insert({vault.Name, vault.Id.ToString()});
        }
        for (TVault& vault : vaults)
            vault.DisplayName = counts.value(vault.Name) > 1
                                    ? vault.Name + QStringLiteral(" (") + vault.Id.ToString() + u')'
                                    : vault.Name;
        return true;
    }

    bool ReadItems(const TJson& items, TDirectory* folder) {
        for (const TJson& item : items.GetArray()) {
            const TJson* category = Member(item, "categoryUuid");
            if (!category) {
                JsonError();
                return false;
            }
            bool failed = false;
            std::unique_ptr<T1PUXImportedRecord> record = ReadItem(item, Text(*category), folder, failed);
            if (failed)
                return false;
            if (!record)
                continue;
            folder->AddRecord(std::move(record));
            Loader.NotifyRecordRead();
        }
        return true;
    }

    // None when the item lacks its overview or details; failed (after a message)
    // when a file it names is not in the archive.
    std::unique_ptr<T1PUXImportedRecord> ReadItem(const TJson& item, const QString& code, TDirectory* folder,
                                                  bool& failed) {
        const TJson* overview = ObjectMember(item, "overview");
        const TJson* details = ObjectMember(item, "details");
        if (!overview || !details)
            return nullptr;
        auto record = std::make_unique<T1PUXImportedRecord>(&Loader, folder);
        record->SetDescription(T1PUXLoader::CategoryDescription(code));
        record->SetUUId(UuidFromText(TextMember(item, "uuid")));
        record->SetCreation(TimeMember(item, "createdAt"));
        record->SetLastMod(TimeMember(item, "updatedAt"));

        record->SetVlxType(vlxAccount);
        record->SetTitle(TextMember(*overview, "title"));
        if (const QString subtitle = TextMember(*overview, "subtitle"); !subtitle.isEmpty())
            record->StringFields() << QStringLiteral("subtitle=") + subtitle;
        if (const TJson* tags = ArrayMember(*overview, "tags"))
            for (const TJson& tag : tags->GetArray())
                if (tag.IsString())
                    record->TagList().Add(Text(tag));
        if (const TJson* urls = ArrayMember(*overview, "urls"); urls && !urls->Empty()) {
            const TJson& last = (*urls)[urls->Size() - 1];
            if (last.IsObject())
                record->SetURL(TextMember(last, "url"));
        }
        if (const TJson* url = Member(*overview, "url"); url && url->IsString())
            record->SetLoginSite(Text(*url));

        record->SetNotes(NotesText(TextMember(*details, "notesPlain")));
        ReadLoginFields(*details, *record);
        if (record->Password().isEmpty())
            record->SetPassword(TextMember(*details, "password"));
        if (const TJson* document = ObjectMember(*details, "documentAttributes"))
            if (!Attach(*record, TextMember(*document, "documentId"), TextMember(*document, "fileName"))) {
                failed = true;
                return nullptr;
            }
        if (!ReadSections(*details, *record, code == u"006")) {
            failed = true;
            return nullptr;
        }
        if (code == u"002") {
            // A card has no password of its own: keep it beside the card data.
            if (!record->Password().isEmpty()) {
                record->HiddenFields() << QStringLiteral("password=") + record->Password();
                record->SetPassword(QString());
            }
            record->SetCreditCard();
        } else if (code == u"004") {
            record->SetVlxType(vlxAccountSec);
        } else if (code == u"006") {
            record->SetVlxType(vlxFile);
        }
        return record;
    }

    // The designated user name and password; other login fields are kept as
    // fields, password-typed ones hidden.
    static void ReadLoginFields(const TJson& details, T1PUXImportedRecord& record) {
        const TJson* fields = ArrayMember(details, "loginFields");
        if (!fields)
            return;
        for (const TJson& field : fields->GetArray()) {
            if (!field.IsObject())
                continue;
            const QString designation = TextMember(field, "designation");
            QString value = TextMember(field, "value");
            if (designation == u"username") {
                record.SetUserName(value);
            } else if (designation == u"password") {
                record.SetPassword(value);
            } else if (!value.isEmpty()) {
                QString name = TextMember(field, "name");
                if (name.isEmpty())
                    name = TextMember(field, "id");
                const QString line = AssignmentOrValue(name, value);
                if (TextMember(field, "fieldType") == u"P")
                    record.HiddenFields() << line;
                else
                    record.StringFields() << line;
            }
            Oxa::WipeString(value);
        }
    }

    bool ReadSections(const TJson& details, T1PUXImportedRecord& record, bool document) {
        const TJson* sections = ArrayMember(details, "sections");
        if (!sections)
            return true;
        QStringList& hidden = record.HiddenFields();
        bool titleAdded = false;
        for (const TJson& section : sections->GetArray()) {
            if (!section.IsObject())
                continue;
            if (const QString title = TextMember(section, "title"); !title.isEmpty()) {
                if (titleAdded)
                    hidden << QStringLiteral("_");
                hidden << title + u':';
                titleAdded = true;
            }
            const TJson* fields = ArrayMember(section, "fields");
            if (!fields)
                continue;
            for (const TJson& json : fields->GetArray()) {
                TField field;
                if (!json.IsObject() || !ReadField(json, field))
                    continue;
                if (field.Kind == u"file" || field.Kind == u"fileName") {
                    const QString fileName = field.LineValue(QStringLiteral("fileName"));
                    if (!fileName.isEmpty() &&
                        !Attach(record, field.LineValue(QStringLiteral("documentId")), fileName))
                        return false;
                } else if (field.Kind == u"monthYear") {
                    for (const TValueLine& line : field.Lines)
                        hidden << field.Title + u'=' + MonthYearText(line.Value.toLongLong());
                } else if (field.Kind == u"date") {
                    if (!field.Lines.empty())
                        hidden << field.Title + u'=' + DateText(field.Lines.front().Value.toLongLong());
                } else if (field.Lines.size() > 1) {
                    for (const TValueLine& line : field.Lines)
                        hidden << QStringLiteral("__") + line.Name + u'=' + line.Value;
                } else if (!field.Lines.empty()) {
                    const QString& value = field.Lines.front().Value;
                    // Only a document, which has no designated password, takes
                    // one from its first concealed field.
                    if (document && field.Kind == u"concealed" && record.Password().isEmpty())
                        record.SetPassword(value);
                    else
                        hidden << AssignmentOrValue(field.Title, value);
                }
            }
        }
        return true;
    }

    // The file stored as files/<documentId>__<fileName>; its absence is reported.
    bool Attach(T1PUXImportedRecord& record, const QString& documentId, const QString& fileName) const {
        const std::int64_t index = Loader.FindFile(documentId, fileName);
        if (index < 0) {
            Loader.ShowError(QStringLiteral("File \"%1\" of item \"%2\" is missing in \"%3\"")
                                 .arg(fileName, record.Title(), Loader.PUXFilename()));
            return false;
        }
        for (int i = 0; i < record.GetFilesCount(); ++i)
            if (record.GetFile(i).BinaryIdx == index)
                return true;
        record.AddFile(fileName, std::int32_t(index));
        return true;
    }
};

void T1PUXLoader::TZipCloser::operator()(zip* archive) const {
    zip_discard(archive);
}

T1PUXLoader::T1PUXLoader(const QString& filename) : TCommonLoader(filename) {}

T1PUXLoader::~T1PUXLoader() = default;

QString T1PUXLoader::CategoryDescription(const QString& code) {
    for (const TCategory& category : Categories)
        if (code == QLatin1StringView(category.Code))
            return QString::fromLatin1(category.Description);
    return QString::fromLatin1(Categories[0].Description);
}

bool T1PUXLoader::IsZipArchive(const QString& path) {
    int error = 0;
    zip* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        return false;
    zip_discard(archive);
    return true;
}

void T1PUXLoader::AddAllowedVault(const QString& name) {
    if (!FAllowedVaults.contains(name))
        FAllowedVaults << name;
}

bool T1PUXLoader::LoadTree() {
    return RunPass(true);
}

bool T1PUXLoader::Load(QThread*) {
    // Folders chosen without a Clear in between name the vaults as well.
    if (FAllowedVaults.isEmpty())
        for (const TDirectory* folder : AllowedDirs())
            AddAllowedVault(folder->GetName());
    ClearLoadedRecords();
    return RunPass(false);
}

void T1PUXLoader::ClearLoadedRecords() {
    RootDir()->ClearRecords();
    for (const auto& record : ImportedRecords())
        record->SetMarked(false);
    ShrinkRecords();
}

bool T1PUXLoader::RunPass(bool groupsOnly) {
    TPassState state(*this, groupsOnly ? lsLoadGroups : lsLoadEntries);
    MarkAllowedDirs();
    std::int64_t dataIndex = -1;
    if (!OpenArchive() || !CheckArchive(dataIndex))
        return false;
    if (!groupsOnly)
        ReadZipFileNames();
    Oxa::WipedLargeBytes data;
    return ReadExportData(dataIndex, data) && ParseExportData(data, groupsOnly);
}

bool T1PUXLoader::OpenArchive() {
    FZip.reset();
    int error = 0;
    zip* archive = zip_open(QFile::encodeName(PUXFilename()).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        ShowError(QStringLiteral("File \"%1\" is not valid 1PUX file.").arg(PUXFilename()));
        return false;
    }
    FZip.reset(archive);
    return true;
}

bool T1PUXLoader::CheckArchive(std::int64_t& dataIndex) const {
    const zip_int64_t count = zip_get_num_entries(FZip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(FZip.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (name && QString::fromUtf8(name).compare(ExportDataName, Qt::CaseInsensitive) == 0) {
            dataIndex = i;
            return true;
        }
    }
    ShowError(QStringLiteral("Exported data not exist in \"%1\"").arg(PUXFilename()));
    return false;
}

void T1PUXLoader::ReadZipFileNames() {
    FZipFileNames.clear();
    const zip_int64_t count = zip_get_num_entries(FZip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(FZip.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            continue;
        QString name = QString::fromUtf8(raw);
        if (name.startsWith(FilesPrefix, Qt::CaseInsensitive))
            name.remove(0, FilesPrefix.size());
        const QString key = name.toCaseFolded();
        if (!key.isEmpty() && !FZipFileNames.contains(key))
            FZipFileNames.insert(key, i);
    }
}

std::int64_t T1PUXLoader::FindFile(const QString& documentId, const QString& fileName) const {
    return FZipFileNames.value((documentId + QStringLiteral("__") + fileName).toCaseFolded(), -1);
}

bool T1PUXLoader::ReadExportData(std::int64_t index, Oxa::WipedLargeBytes& data) const {
    QString error;
    const auto reserve = [&data](std::size_t size) {
        // One more byte for the terminating zero of the in-place parse.
        data = Oxa::WipedLargeBytes(size + 1);
        data.Resize(size);
        return data.Data();
    };
    if (!ReadZipEntry(FZip.get(), index, MaxExportDataSize, reserve, error)) {
        ShowError(
            QStringLiteral("Cannot read \"%1\" from \"%2\": %3").arg(ExportDataName, PUXFilename(), error));
        return false;
    }
    return true;
}

bool T1PUXLoader::ParseExportData(Oxa::WipedLargeBytes& data, bool groupsOnly) {
    const std::size_t size = data.Size();
    data.Resize(size + 1);
    data.Data()[size] = '\0';
    // In place: the texts stay in the buffer, which is wiped when dropped. The
    // iterative parser keeps deep nesting off the stack.
    rapidjson::Document document;
    document.ParseInsitu<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag |
                         rapidjson::kParseStopWhenDoneFlag>(data.Data());
    if (document.HasParseError()) {
        ShowError(QStringLiteral("JSON parsing error on \"%1\"").arg(PUXFilename()));
        return false;
    }
    TParser parser{*this, groupsOnly};
    return parser.Run(document);
}

bool T1PUXLoader::ReadAttachment(std::int64_t index, QByteArray& bytes) const {
    QString error;
    const char* name = FZip ? zip_get_name(FZip.get(), zip_uint64_t(index), ZIP_FL_ENC_GUESS) : nullptr;
    if (!name) {
        ShowError(QStringLiteral("File #%1 is missing in \"%2\"").arg(index).arg(PUXFilename()));
        return false;
    }
    const auto reserve = [&bytes](std::size_t size) {
        bytes = QByteArray(qsizetype(size), Qt::Uninitialized);
        return bytes.data();
    };
    if (!ReadZipEntry(FZip.get(), index, MaxFileSize, reserve, error)) {
        Oxa::WipeByteArray(bytes);
        ShowError(QStringLiteral("Cannot read \"%1\" from \"%2\": %3")
                      .arg(QString::fromUtf8(name), PUXFilename(), error));
        return false;
    }
    return true;
}

bool LoadOnePassword(T1PUXLoader& loader, const QStringList& vaultNames, bool groupsOnly) {
    if (groupsOnly)
        return loader.LoadTree();
    for (const QString& name : vaultNames)
        loader.AddAllowedVault(name);
    return loader.Load(nullptr);
}

} // namespace Import
