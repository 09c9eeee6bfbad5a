#pragma once
// A small INI file: sections of "key=value" lines, keys written exactly as
// given (blanks included), other sections and keys kept as they were read.

#include <QString>
#include <QStringList>

#include <vector>

namespace Import {

class TIniFile {
public:
    // Reads the file; false when it cannot be read (the content is then empty).
    bool Load(const QString& path);
    // Writes the whole content in UTF-8; false when the file cannot be written.
    bool Save(const QString& path) const;

    // Section and key names are compared without regard to case.
    bool ValueExists(const QString& section, const QString& key) const;
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // "1"/"0" as written by WriteBool; "true"/"false" in any case too.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteBool(const QString& section, const QString& key, bool value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void DeleteKey(const QString& section, const QString& key);
    // The keys of a section, in file order.
    QStringList ReadSection(const QString& section) const;
    void EraseSection(const QString& section);

private:
    struct TEntry {
        QString Key;
        QString Value;
    };
    struct TSection {
        QString Name;
        std::vector<TEntry> Entries;
    };

    const TEntry* Find(const QString& section, const QString& key) const;
    TSection& Section(const QString& name);

    std::vector<TSection> FSections;
};

} // namespace Import
