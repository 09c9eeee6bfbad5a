#pragma once
// What a KeePass XML document holds, in a form two exports can be compared by:
// groups, entries, fields, protection flags, tags, times and attachment contents.

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

struct TEntryModel {
    std::string FGroupPath;
    std::map<std::string, std::string> FStrings;
    std::set<std::string> FProtected;
    std::string FTags;
    std::string FCreated, FModified;
    std::map<std::string, std::string> FAttachments;
    std::vector<TEntryModel> FHistory;

    bool operator==(const TEntryModel&) const = default;
};

// Readable form for test failure messages.
void PrintTo(const TEntryModel& entry, std::ostream* os);

struct TDatabaseModel {
    std::vector<std::string> FGroups;            // paths, in document order
    std::map<std::string, TEntryModel> FEntries; // by UUID text
    std::string FError;                          // set when the XML could not be read
};

// Gives an attachment's content from its entry's group path, the entry's title and its
// name, for exports that leave contents out; unset: the document's Meta/Binaries are used.
using TAttachmentSource = std::function<std::string(const std::string& entryTitle, const std::string& name)>;

TDatabaseModel ReadKeePassXml(const std::string& xml, const TAttachmentSource& attachments = {});

// KDBX 4 Base64 time text to ISO 8601; other text is returned unchanged.
std::string NormalizedTime(const std::string& text);
