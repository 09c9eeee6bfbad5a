#pragma once
// The four ways in which the source's folders become Safe Boxes and Safe Box
// Groups, with the texts the user sees for them.

#include <QString>

namespace Import {

enum TImportMethod { imSpecifyGroup, imGenerateBoxes, imSpecifyBox, imGenerateGroups };
inline constexpr int ImportMethodCount = 4;

// The Safe Box or Safe Box Group of the two specify methods: its name, id and
// the id of its group (0 for none).
struct TContainerChoice {
    QString Name;
    qint32 Id = 0;
    qint32 ParentId = 0;
};

// The choice in the method dialog, e.g. "Import entries to created Safe Boxes".
QString ImportMethodDialogText(TImportMethod method);
// The method in the confirmation and the report, e.g. "Import to created Safe Boxes".
QString ImportMethodReportText(TImportMethod method);

} // namespace Import
