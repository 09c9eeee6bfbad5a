#pragma once
// Reads KeePass 2 XML (an export file, or the text the KDBX reader library makes)
// in two passes: the groups pass builds the folders and counts their entries,
// the entries pass creates the records of the allowed folders.

#include "Import.KeeDb.KeePassLoader.h"
#include "Import.KeeDb.Record.h"
#include "Oxa.LargeBlock.h"
#include "UUID.h"

#include <memory>

namespace pugi {
class xml_node;
}

namespace Import {

class TXmlLoader : public TKeePassLoader {
public:
    explicit TXmlLoader(const QString& filename);

    bool LoadTree() override;
    bool Load(QThread* thread) override;

    const QString& XmlFilename() const { return Filename(); }

protected:
    // Hands the heap's free pages back to the system: the tree of a large database
    // leaves tens of megabytes behind, which the allocator would otherwise keep.
    static void ReleaseFreedMemory();

    // The passes over XML held in memory. The buffer is parsed in place: it is
    // changed, and wiped when it is dropped.
    bool LoadGroupsFromStream(Oxa::WipedLargeBytes& xml);
    bool LoadEntriesFromStream(Oxa::WipedLargeBytes& xml);

private:
    // Parses, runs the pass over the tree, and hands the tree's memory back.
    bool ParseKeePassXml(Oxa::WipedLargeBytes& xml, TDirectory* folder);
    bool ParseKeePassXmlTree(Oxa::WipedLargeBytes& xml, TDirectory* folder);
    void ReadRecycleBin(pugi::xml_node meta);
    bool ReadAttachmentPool(pugi::xml_node meta);
    bool ReadGroup(pugi::xml_node element, TDirectory* parent, bool first, int depth);
    // In the groups pass, moves the placeholders of the top group's entries into
    // a top-level folder named like the top group (made on first use).
    void MoveTopEntries(TDirectory* top, TDirectory*& topEntries);
    std::unique_ptr<TKeePassImportedRecord> ReadEntry(pugi::xml_node element);
    void ReadStringField(pugi::xml_node element, QString& name, bool& isProtected, QString& value);
    void ReadAttachmentRef(pugi::xml_node element, QString& name, int& poolIndex);
    bool ReadTimes(pugi::xml_node element, TImportedRecord& record);
    bool ReadFileInto(Oxa::WipedLargeBytes& xml);

    // The group that Meta names as recycle bin; empty when there is none or it is off.
    TUUID FRecycleBin;
    // Why the pass in progress stopped, shown once it has cleaned up.
    QString FFailure;
};

} // namespace Import
