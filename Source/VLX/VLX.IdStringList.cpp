#include "VLX.IdStringList.h"

#include <QCollator>

#include <algorithm>

namespace VLX {

QCollator TIdStringList::Collator() const {
    QCollator collator;
    collator.setCaseSensitivity(FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    return collator;
}

void TIdStringList::SetSorted(bool value) {
    if (value && !FSorted) {
        const QCollator collator = Collator();
        std::stable_sort(FLines.begin(), FLines.end(), [&](const TLine& a, const TLine& b) {
            return collator.compare(a.Text, b.Text) < 0;
        });
    }
    FSorted = value;
}

int TIdStringList::IndexOf(const QString& text) const {
    const Qt::CaseSensitivity cs = FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < Count(); ++i)
        if (FLines[i].Text.compare(text, cs) == 0)
            return i;
    return -1;
}

void TIdStringList::Add(const QString& text, qint32 id) {
    auto position = FLines.end();
    if (FSorted) {
        const QCollator collator = Collator();
        position =
            std::upper_bound(FLines.begin(), FLines.end(), text, [&](const QString& t, const TLine& line) {
                return collator.compare(t, line.Text) < 0;
            });
    }
    FLines.insert(position, TLine{text, id});
}

} // namespace VLX
