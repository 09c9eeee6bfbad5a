#pragma once
// Lines of a choice list, each carrying the id of what it names.

#include <QCollator>
#include <QList>
#include <QString>

namespace VLX {

class TIdStringList {
public:
    struct TLine {
        QString Text;
        qint32 Id = 0;
    };

    int Count() const { return int(FLines.size()); }
    const TLine& At(int index) const { return FLines.at(index); }
    const QString& Text(int index) const { return FLines.at(index).Text; }
    qint32 Id(int index) const { return FLines.at(index).Id; }
    auto begin() const { return FLines.cbegin(); }
    auto end() const { return FLines.cend(); }

    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value) { FCaseSensitive = value; }
    // A sorted list keeps its lines in locale-aware order (equal lines kept,
    // the newest after the others); setting it sorts the lines.
    bool Sorted() const { return FSorted; }
    void SetSorted(bool value);

    // Index of the first line with that text, or -1.
    int IndexOf(const QString& text) const;
    void Add(const QString& text, qint32 id);
    void Clear() { FLines.clear(); }

private:
    QCollator Collator() const;

    QList<TLine> FLines;
    bool FCaseSensitive = false;
    bool FSorted = false;
};

} // namespace VLX
