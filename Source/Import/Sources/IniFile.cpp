#include "IniFile.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace Import {

namespace {

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool TIniFile::Load(const QString& path) {
    FSections.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    TSection* current = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            current = &Section(line.mid(1, line.size() - 2).trimmed().toString());
            continue;
        }
        const qsizetype equal = line.indexOf(u'=');
        if (!current || equal <= 0)
            continue;
        const QString key = line.left(equal).trimmed().toString();
        const QString value = line.mid(equal + 1).toString();
        auto& entries = current->Entries;
        auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const TEntry& e) { return SameName(e.Key, key); });
        if (found == entries.end())
            entries.push_back({key, value});
    }
    return true;
}

bool TIniFile::Save(const QString& path) const {
    QString text;
    for (const TSection& section : FSections) {
        if (section.Entries.empty())
            continue;
        if (!text.isEmpty())
            text += u'\n';
        text += u'[' + section.Name + QStringLiteral("]\n");
        for (const TEntry& entry : section.Entries)
            text += entry.Key + u'=' + entry.Value + u'\n';
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

const TIniFile::TEntry* TIniFile::Find(const QString& section, const QString& key) const {
    for (const TSection& s : FSections) {
        if (!SameName(s.Name, section))
            continue;
        for (const TEntry& entry : s.Entries)
            if (SameName(entry.Key, key))
                return &entry;
    }
    return nullptr;
}

TIniFile::TSection& TIniFile::Section(const QString& name) {
    for (TSection& section : FSections)
        if (SameName(section.Name, name))
            return section;
    FSections.push_back({name, {}});
    return FSections.back();
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
    return Find(section, key) != nullptr;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
    const TEntry* entry = Find(section, key);
    return entry ? entry->Value : defaultValue;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
    const QString value = ReadString(section, key, QString()).trimmed();
    if (SameName(value, QStringLiteral("true")))
        return true;
    if (SameName(value, QStringLiteral("false")))
        return false;
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? number != 0 : defaultValue;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
    bool ok = false;
    const int number = ReadString(section, key, QString()).trimmed().toInt(&ok);
    return ok ? number : defaultValue;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    auto& entries = Section(section).Entries;
    for (TEntry& entry : entries)
        if (SameName(entry.Key, key)) {
            entry.Value = value;
            return;
        }
    entries.push_back({key, value});
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void TIniFile::DeleteKey(const QString& section, const QString& key) {
    for (TSection& s : FSections)
        if (SameName(s.Name, section))
            std::erase_if(s.Entries, [&](const TEntry& e) { return SameName(e.Key, key); });
}

QStringList TIniFile::ReadSection(const QString& section) const {
    QStringList keys;
    for (const TSection& s : FSections)
        if (SameName(s.Name, section))
            for (const TEntry& entry : s.Entries)
                keys << entry.Key;
    return keys;
}

void TIniFile::EraseSection(const QString& section) {
    std::erase_if(FSections, [&](const TSection& s) { return SameName(s.Name, section); });
}

} // namespace Import
