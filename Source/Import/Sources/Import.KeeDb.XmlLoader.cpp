#include "Import.KeeDb.XmlLoader.h"

#include "Import.KeeDb.XmlNodes.h"
#include "Oxa.Wipe.h"

#include <QFile>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstring>

namespace Import {

using namespace KeeXml;

namespace {

// One node per element: the text goes into the element, and a value of blanks
// only (a password of one space) is kept.
constexpr unsigned ParseOptions =
    pugi::parse_default | pugi::parse_embed_pcdata | pugi::parse_ws_pcdata_single;

// Groups are read recursively; real databases stay far below this, and a crafted
// one must not run the stack out.
constexpr int MaxGroupDepth = 512;
// KeePass numbers attachments from 0 without gaps; a few gaps are harmless, an ID
// far beyond the number of attachments would only make empty slots.
constexpr qsizetype MaxAttachmentIdGap = 1024;
// No attachment that the server could take comes near this once unpacked.
constexpr qsizetype MaxAttachmentSize = qsizetype(256) << 20;

// KeePass separates tags with ";" or ","; a tag may contain blanks.
void SetKeePassTags(TImportedRecord& record, QString text) {
    record.TagList().Clear();
    text.replace(u',', u';');
    for (const QString& tag : text.split(u';'))
        record.TagList().Add(tag.trimmed());
}

bool IsElement(pugi::xml_node node) {
    return node.type() == pugi::node_element;
}

// The Key text and the Value element of a String or Binary element; an empty key
// ends the reading.
pugi::xml_node ReadKeyAndValue(pugi::xml_node element, QString& name) {
    name.clear();
    pugi::xml_node value;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (!IsElement(child))
            continue;
        if (SameName(child.name(), "Key")) {
            name = Text(child);
            if (name.isEmpty())
                return value;
        } else if (SameName(child.name(), "Value")) {
            value = child;
        }
    }
    return value;
}

// The Title of an entry element, for messages; empty when it has none.
QString EntryTitle(pugi::xml_node entry) {
    for (pugi::xml_node child = entry.first_child(); child; child = child.next_sibling()) {
        if (!IsElement(child) || !SameName(child.name(), "String"))
            continue;
        QString name;
        const pugi::xml_node value = ReadKeyAndValue(child, name);
        if (name.compare(QLatin1String("Title"), Qt::CaseInsensitive) == 0)
            return Text(value);
    }
    return QString();
}

} // namespace

TXmlLoader::TXmlLoader(const QString& filename) : TKeePassLoader(filename) {}

void TXmlLoader::ReleaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

bool TXmlLoader::LoadTree() {
    if (!QFile::exists(XmlFilename())) {
        ShowError(FileNotFoundText(XmlFilename()));
        return false;
    }
    Oxa::WipedLargeBytes xml;
    return ReadFileInto(xml) && LoadGroupsFromStream(xml);
}

bool TXmlLoader::Load(QThread*) {
    MarkAllowedDirs();
    Oxa::WipedLargeBytes xml;
    return ReadFileInto(xml) && LoadEntriesFromStream(xml);
}

bool TXmlLoader::ReadFileInto(Oxa::WipedLargeBytes& xml) {
    QFile file(XmlFilename());
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(QStringLiteral("Cannot open file \"%1\". %2").arg(XmlFilename(), file.errorString()));
        return false;
    }
    xml = Oxa::WipedLargeBytes(std::size_t(file.size()));
    const qint64 read = file.read(xml.Data(), file.size());
    if (read < 0) {
        ShowError(QStringLiteral("Cannot read file \"%1\". %2").arg(XmlFilename(), file.errorString()));
        return false;
    }
    xml.Resize(std::size_t(read));
    return true;
}

bool TXmlLoader::LoadGroupsFromStream(Oxa::WipedLargeBytes& xml) {
    TPassState state(*this, lsLoadGroups);
    // This pass only counts entries: their contents would make most of the tree.
    xml.Resize(DropEntryContents(xml.Data(), xml.Size()));
    return ParseKeePassXml(xml, RootDir());
}

bool TXmlLoader::LoadEntriesFromStream(Oxa::WipedLargeBytes& xml) {
    ClearLoadedRecords();
    TPassState state(*this, lsLoadEntries);
    return ParseKeePassXml(xml, RootDir());
}

bool TXmlLoader::ParseKeePassXml(Oxa::WipedLargeBytes& xml, TDirectory* folder) {
    FFailure.clear();
    const bool ok = ParseKeePassXmlTree(xml, folder);
    if (!ok && LoadState() == lsLoadEntries)
        ClearLoadedRecords(); // half a database must not stay marked and importable
    ReleaseFreedMemory();
    if (!ok && !FFailure.isEmpty())
        ShowError(FFailure);
    return ok;
}

bool TXmlLoader::ParseKeePassXmlTree(Oxa::WipedLargeBytes& xml, TDirectory* folder) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer_inplace(xml.Data(), xml.Size(), ParseOptions);
    if (!parsed) {
        FFailure = QStringLiteral("\"%1\" is not readable XML: %2.").arg(Filename(), parsed.description());
        return false;
    }
    pugi::xml_node file;
    for (pugi::xml_node node = document.first_child(); node && !file; node = node.next_sibling())
        if (IsElement(node) && std::strcmp(node.name(), "KeePassFile") == 0)
            file = node;
    if (!file) {
        FFailure =
            QStringLiteral("\"%1\" is no KeePass XML export: it has no KeePassFile element.").arg(Filename());
        return false;
    }
    pugi::xml_node root, meta;
    for (pugi::xml_node child = file.first_child(); child && !(root && meta); child = child.next_sibling()) {
        if (!IsElement(child))
            continue;
        if (!root && SameName(child.name(), "Root"))
            root = child;
        else if (!meta && SameName(child.name(), "Meta"))
            meta = child;
    }
    if (!root) {
        FFailure = QStringLiteral("\"%1\" is no KeePass XML export: it has no Root element.").arg(Filename());
        return false;
    }
    ReadRecycleBin(meta);
    if (meta && BinList().isEmpty() && LoadState() == lsLoadEntries && !ReadAttachmentPool(meta))
        return false;
    return ReadGroup(root, folder, true, 0);
}

void TXmlLoader::ReadRecycleBin(pugi::xml_node meta) {
    FRecycleBin = TUUID();
    if (!meta)
        return;
    const pugi::xml_node enabled = Child(meta, "RecycleBinEnabled");
    if (enabled && Text(enabled).compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return;
    FRecycleBin = TUUID::FromBase64(Text(Child(meta, "RecycleBinUUID")));
}

bool TXmlLoader::ReadAttachmentPool(pugi::xml_node meta) {
    const pugi::xml_node binaries = Child(meta, "Binaries");
    qsizetype count = 0;
    for (pugi::xml_node binary = binaries.first_child(); binary; binary = binary.next_sibling())
        count += IsElement(binary) && SameName(binary.name(), "Binary");
    for (pugi::xml_node binary = binaries.first_child(); binary; binary = binary.next_sibling()) {
        if (!IsElement(binary) || !SameName(binary.name(), "Binary"))
            continue;
        const int id = ReadIndex(Attribute(binary, "ID"));
        if (id < 0)
            continue;
        if (id >= count + MaxAttachmentIdGap) {
            FFailure =
                QStringLiteral("\"%1\": attachment ID %2 is out of range (the file has %3 attachments).")
                    .arg(Filename())
                    .arg(id)
                    .arg(count);
            return false;
        }
        const bool compressed = ReadBool(Attribute(binary, "Compressed").value());
        QByteArray content = QByteArray::fromBase64(Text(binary).toLatin1());
        if (compressed) {
            QByteArray packed = std::move(content);
            bool tooLarge = false;
            content = Gunzip(packed, MaxAttachmentSize, &tooLarge);
            Oxa::WipeByteArray(packed);
            if (tooLarge) {
                FFailure = QStringLiteral("\"%1\": attachment ID %2 unpacks to more than %3 MiB.")
                               .arg(Filename())
                               .arg(id)
                               .arg(MaxAttachmentSize >> 20);
                return false;
            }
        }
        TBinaryList& pool = BinList();
        if (pool.size() <= id)
            pool.resize(qsizetype(id) + 1);
        Oxa::WipeByteArray(pool[id]);
        pool[id] = std::move(content);
    }
    return true;
}

bool TXmlLoader::ReadGroup(pugi::xml_node element, TDirectory* parent, bool first, int depth) {
    if (depth > MaxGroupDepth) {
        FFailure = QStringLiteral("\"%1\": groups are nested deeper than %2 levels.")
                       .arg(Filename())
                       .arg(MaxGroupDepth);
        return false;
    }
    TDirectory* current = parent;
    TDirectory* topEntries = nullptr;
    bool pending = first;
    QString name;
    TUUID uuid;
    int entryNumber = 0;

    const auto apply = [&] {
        if (LoadState() == lsLoadGroups) {
            if (pending) {
                if (parent)
                    parent->SetProperties(name, uuid);
            } else if (parent) {
                current = parent->AddSubDir(name, uuid);
            }
            pending = false;
        } else if (LoadState() == lsLoadEntries) {
            current = parent ? parent->GetDirByUUId(uuid, false) : nullptr;
        }
    };

    for (pugi::xml_node child = element.first_child(), next; child; child = next) {
        next = child.next_sibling();
        if (!IsElement(child))
            continue;
        const char* tag = child.name();
        if (SameName(tag, "UUID")) {
            uuid = TUUID::FromBase64(Text(child));
            // A renamed or translated recycle bin is still the recycle bin.
            if (!uuid.IsEmpty() && uuid == FRecycleBin)
                return true;
            if (!name.isEmpty())
                apply();
        } else if (SameName(tag, "Name")) {
            const QString text = Text(child);
            if (text.compare(QLatin1String("Recycle Bin"), Qt::CaseInsensitive) == 0)
                return true;
            name = text;
            if (!uuid.ToString().isEmpty())
                apply();
        } else if (SameName(tag, "Entry")) {
            ++entryNumber;
            if (LoadState() == lsLoadEntries) {
                const bool allowed = BelongsToAllowed(current);
                std::unique_ptr<TKeePassImportedRecord> record = allowed ? ReadEntry(child) : nullptr;
                if (allowed && (!current || !record || current->Level() < 0)) {
                    const QString title = EntryTitle(child);
                    FFailure =
                        QStringLiteral("Loading \"%1\" stopped at entry %2%3 of group \"%4\"; nothing was "
                                       "loaded.")
                            .arg(Filename())
                            .arg(entryNumber)
                            .arg(title.isEmpty() ? QString() : QStringLiteral(" (\"%1\")").arg(title))
                            .arg(name);
                    return false;
                }
                // The entry's nodes go once it is read: the records reuse their memory,
                // so the tree and all records are never held at the same time.
                element.remove_child(child);
                if (!allowed)
                    continue;
                current->AddRecord(std::move(record));
                NotifyRecordRead();
            } else if (LoadState() == lsLoadGroups && current) {
                current->AddRecord(nullptr);
            }
        } else if (SameName(tag, "Group")) {
            if (first && !pending && LoadState() == lsLoadGroups)
                MoveTopEntries(current, topEntries);
            if (!ReadGroup(child, current, pending, depth + 1))
                return false;
        }
    }
    // The top group's entries also need their folder when it has no sub-groups.
    if (first && !pending && LoadState() == lsLoadGroups)
        MoveTopEntries(current, topEntries);
    return true;
}

void TXmlLoader::MoveTopEntries(TDirectory* top, TDirectory*& topEntries) {
    const std::size_t slotCount = top->Records().size();
    if (slotCount == 0)
        return;
    if (!topEntries)
        topEntries = top->AddSubDir(top->PureName(), top->UUId());
    for (std::size_t i = 0; i < slotCount; ++i) {
        topEntries->AddRecord(nullptr);
        top->DetachRecord(nullptr);
    }
}

std::unique_ptr<TKeePassImportedRecord> TXmlLoader::ReadEntry(pugi::xml_node element) {
    if (!element.first_child())
        return nullptr;
    auto record = std::make_unique<TKeePassImportedRecord>(this, &BinList(), nullptr);
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (!IsElement(child))
            continue;
        const char* tag = child.name();
        if (SameName(tag, "UUID")) {
            record->SetUUId(TUUID::FromBase64(Text(child)));
        } else if (SameName(tag, "Tags")) {
            SetKeePassTags(*record, Text(child));
        } else if (SameName(tag, "Times")) {
            ReadTimes(child, *record);
        } else if (SameName(tag, "String")) {
            QString name, value;
            bool isProtected = false;
            ReadStringField(child, name, isProtected, value);
            if (name.compare(QLatin1String("Title"), Qt::CaseInsensitive) == 0)
                record->SetTitle(value);
            else if (name.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0)
                record->SetPassword(value);
            else if (name.compare(QLatin1String("URL"), Qt::CaseInsensitive) == 0)
                record->SetURL(value);
            else if (name.compare(QLatin1String("Notes"), Qt::CaseInsensitive) == 0)
                record->SetNotes(value);
            else if (name.compare(QLatin1String("UserName"), Qt::CaseInsensitive) == 0)
                record->SetUserName(value);
            else if (isProtected)
                record->HiddenFields() << name + u'=' + value;
            else
                record->StringFields() << name + u'=' + value;
            Oxa::WipeString(value);
        } else if (SameName(tag, "Binary")) {
            QString name;
            int poolIndex = -1;
            ReadAttachmentRef(child, name, poolIndex);
            if (!name.isEmpty() && poolIndex >= 0 && poolIndex < BinList().size())
                record->AddFile(name, poolIndex);
        }
    }
    return record;
}

void TXmlLoader::ReadStringField(pugi::xml_node element, QString& name, bool& isProtected, QString& value) {
    const pugi::xml_node valueElement = ReadKeyAndValue(element, name);
    value = valueElement ? Text(valueElement) : QString();
    const pugi::xml_attribute flag = Attribute(valueElement, "ProtectInMemory");
    isProtected = flag && SameName(flag.value(), "True");
}

void TXmlLoader::ReadAttachmentRef(pugi::xml_node element, QString& name, int& poolIndex) {
    if (const pugi::xml_node valueElement = ReadKeyAndValue(element, name))
        poolIndex = ReadIndex(Attribute(valueElement, "Ref"));
}

bool TXmlLoader::ReadTimes(pugi::xml_node element, TImportedRecord& record) {
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (!IsElement(child))
            continue;
        const bool creation = SameName(child.name(), "CreationTime");
        if (!creation && !SameName(child.name(), "LastModificationTime"))
            continue;
        const QDateTime time = ReadTime(Text(child));
        if (!time.isValid())
            continue; // unreadable: stays unknown
        if (creation)
            record.SetCreation(time);
        else
            record.SetLastMod(time);
    }
    return true;
}

} // namespace Import
