#include "KeePassXmlModel.h"

#include <QByteArray>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include <pugixml.hpp>
#include <zlib.h>

namespace {

std::string Gunzip(const QByteArray& data) {
    z_stream zs{};
    inflateInit2(&zs, 16 + MAX_WBITS);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    std::string out;
    char chunk[4096];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - zs.avail_out);
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END ? out : "<bad gzip>";
}

// Tools rewrite the separators and order of tags; what counts is the set.
std::string NormalizedTags(const char* text) {
    QStringList tags = QString::fromUtf8(text).split(QRegularExpression("[;,]"), Qt::SkipEmptyParts);
    for (QString& tag : tags)
        tag = tag.trimmed();
    tags.sort();
    return tags.join(';').toStdString();
}

class TReader {
public:
    explicit TReader(const TAttachmentSource& attachments) : FAttachments(attachments) {}

    TDatabaseModel Read(const std::string& xml) {
        pugi::xml_document doc;
        if (!doc.load_buffer(xml.data(), xml.size())) {
            FModel.FError = "not well-formed";
            return FModel;
        }
        const pugi::xml_node file = doc.child("KeePassFile");
        for (const pugi::xml_node binary : file.child("Meta").child("Binaries").children("Binary")) {
            const QByteArray raw = QByteArray::fromBase64(binary.child_value());
            FPool[binary.attribute("ID").as_int()] =
                binary.attribute("Compressed").as_bool() ? Gunzip(raw) : raw.toStdString();
        }
        for (const pugi::xml_node group : file.child("Root").children("Group"))
            ReadGroup(group, "");
        return FModel;
    }

private:
    void ReadGroup(const pugi::xml_node& group, const std::string& parent) {
        const std::string path = parent + "/" + group.child_value("Name");
        FModel.FGroups.push_back(path);
        for (const pugi::xml_node entry : group.children("Entry"))
            FModel.FEntries[entry.child_value("UUID")] = ReadEntry(entry, path);
        for (const pugi::xml_node child : group.children("Group"))
            ReadGroup(child, path);
    }

    TEntryModel ReadEntry(const pugi::xml_node& entry, const std::string& path) {
        TEntryModel model;
        model.FGroupPath = path;
        model.FTags = NormalizedTags(entry.child_value("Tags"));
        model.FCreated = NormalizedTime(entry.child("Times").child_value("CreationTime"));
        model.FModified = NormalizedTime(entry.child("Times").child_value("LastModificationTime"));
        for (const pugi::xml_node field : entry.children("String")) {
            const std::string key = field.child_value("Key");
            model.FStrings[key] = field.child("Value").text().get();
            if (field.child("Value").attribute("ProtectInMemory").as_bool())
                model.FProtected.insert(key);
        }
        for (const pugi::xml_node binary : entry.children("Binary")) {
            const std::string name = binary.child_value("Key");
            const int ref = binary.child("Value").attribute("Ref").as_int(-1);
            model.FAttachments[name] = FAttachments       ? FAttachments(model.FStrings["Title"], name)
                                       : FPool.count(ref) ? FPool[ref]
                                                          : "<missing>";
        }
        for (const pugi::xml_node old : entry.child("History").children("Entry"))
            model.FHistory.push_back(ReadEntry(old, path));
        return model;
    }

    const TAttachmentSource& FAttachments;
    std::map<int, std::string> FPool;
    TDatabaseModel FModel;
};

} // namespace

TDatabaseModel ReadKeePassXml(const std::string& xml, const TAttachmentSource& attachments) {
    return TReader(attachments).Read(xml);
}

std::string NormalizedTime(const std::string& text) {
    const QByteArray raw = QByteArray::fromBase64(QByteArray::fromStdString(text));
    if (text.size() != 12 || raw.size() != 8)
        return text;
    qint64 seconds = 0;
    for (int i = 7; i >= 0; --i)
        seconds = seconds << 8 | quint8(raw[i]);
    const QDateTime year1(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return year1.addSecs(seconds).toString(Qt::ISODate).toStdString();
}

void PrintTo(const TEntryModel& entry, std::ostream* os) {
    *os << "{group " << entry.FGroupPath << ", tags '" << entry.FTags << "', created " << entry.FCreated
        << ", modified " << entry.FModified;
    for (const auto& [key, value] : entry.FStrings)
        *os << ", " << key << (entry.FProtected.count(key) ? "(p)" : "") << "='" << value << "'";
    for (const auto& [name, content] : entry.FAttachments)
        *os << ", file " << name << " (" << content.size() << " bytes)";
    for (const TEntryModel& old : entry.FHistory) {
        *os << ", history ";
        PrintTo(old, os);
    }
    *os << "}";
}
