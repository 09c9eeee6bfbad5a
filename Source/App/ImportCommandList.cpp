#include "ImportCommandList.h"

#include "CommonLoader.h"
#include "VLX.Fields.h"
#include "VLX.Json.h"

#include <vector>

namespace ImportCommand {

using namespace Import;
using namespace VLX;

namespace {

void AddText(TJsonDocument& doc, const char* key, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    TJsonValue text(utf8.constData(), rapidjson::SizeType(utf8.size()), doc.GetAllocator());
    doc.AddMember(rapidjson::StringRef(key), text, doc.GetAllocator());
}

// The folder path as the preview grid shows it, without its parentheses.
QString PreviewPath(const TImportedRecord& record) {
    const TDirectory* folder = record.Parent();
    return folder && folder->Level() >= 0 ? folder->FullPath(0, QStringLiteral("-")) : QString();
}

void WriteTreeNode(const TImportTreeNode& node, int depth, std::FILE* out) {
    const QByteArray line = QString(depth * 2, u' ').toUtf8() + node.Text().toUtf8();
    std::fprintf(out, "%s\n", line.constData());
    for (int i = 0; i < node.Count(); ++i)
        WriteTreeNode(*node.Child(i), depth + 1, out);
}

} // namespace

void WriteRecordList(TCommonImporter& importer, const TImportMethod* method, bool showSecrets,
                     std::FILE* out) {
    TCommonLoader& loader = *importer.Loader();
    // Planning may move records into folders of their own: the paths are the source's.
    std::vector<QString> paths;
    paths.reserve(std::size_t(loader.Count()));
    for (const auto& record : loader.ImportedRecords())
        paths.push_back(PreviewPath(*record));
    if (method)
        importer.PrepareActions(*method);
    for (int row = 0; row < loader.Count(); ++row) {
        const TImportedRecord& record = *loader.Record(row);
        TJsonDocument doc;
        doc.SetObject();
        doc.AddMember("row", row, doc.GetAllocator());
        AddText(doc, "kind", VlxTypeName(record.GetVlxType()));
        AddText(doc, "name", method ? record.UnifiedRestPathName() : record.UnrepeatableName());
        AddText(doc, "path", paths[std::size_t(row)]);
        AddText(doc, "group", record.Action().Group.Name);
        AddText(doc, "box", record.Action().Box.Name);
        doc.AddMember("marked", record.Marked(), doc.GetAllocator());
        TJsonValue body;
        if (const std::unique_ptr<TVlxObject> object = record.CreateVlxObject()) {
            const std::unique_ptr<TJsonDocument> json = JSONObj(*object);
            body.CopyFrom(*json, doc.GetAllocator());
            if (!showSecrets)
                MaskSecretFields(body, object->GetObjType());
        }
        doc.AddMember("object", body, doc.GetAllocator());
        const QByteArray line = JsonBytes(doc);
        std::fprintf(out, "%s\n", line.constData());
    }
}

void WriteTree(const TImportTreeNode& tree, std::FILE* out) {
    for (int i = 0; i < tree.Count(); ++i)
        WriteTreeNode(*tree.Child(i), 0, out);
}

} // namespace ImportCommand
