#pragma once
// Reading KeePass XML nodes: element and attribute names compared ignoring the
// case of A-Z, element texts, and the value forms KeePass writes.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <pugixml.hpp>

#include <cstddef>

namespace Import::KeeXml {

bool SameName(const char* name, const char* wanted);
// The first child element of that name, or an empty node.
pugi::xml_node Child(pugi::xml_node element, const char* name);
// The attribute of that name, or an empty attribute.
pugi::xml_attribute Attribute(pugi::xml_node element, const char* name);

// The element's own value, or, when that is empty, the text of everything below it.
QString Text(pugi::xml_node element);
// "True"/"False" in any case, or a number that is not zero; anything else is false.
bool ReadBool(const char* text);
// The attribute's integer value; -1 when it is missing or not an integer.
int ReadIndex(pugi::xml_attribute attribute);
// A KeePass time: ISO 8601, or the Base64 seconds since year 1 that exports of
// KDBX 4 databases carry; the result is local time, or null when unreadable.
QDateTime ReadTime(const QString& text);
// Empties every Entry element of UTF-8 (or other ASCII-based) XML in place, for a
// pass that only counts entries. At markup it does not plainly follow it stops and
// leaves the rest as it is, so the parser still meets any fault. Returns the new
// size; the freed bytes behind it are wiped.
std::size_t DropEntryContents(char* xml, std::size_t size);
// The content of a gzip stream; empty when it is damaged or would grow beyond
// limit bytes (then tooLarge is set).
QByteArray Gunzip(const QByteArray& compressed, qsizetype limit, bool* tooLarge = nullptr);

} // namespace Import::KeeXml
