#include "ImportMethod.h"

namespace Import {

QString ImportMethodDialogText(TImportMethod method) {
    static const char* const Texts[ImportMethodCount] = {
        "Import entries to a specified Safe Box Group",
        "Import entries to created Safe Boxes",
        "Import entries to a specified Safe Box",
        "Import entries to created Safe Box Groups",
    };
    return QString::fromLatin1(Texts[method]);
}

QString ImportMethodReportText(TImportMethod method) {
    static const char* const Texts[ImportMethodCount] = {
        "Import to the specified Safe Box Group",
        "Import to created Safe Boxes",
        "Import to the specified Safe Box",
        "Import to created Safe Box Groups",
    };
    return QString::fromLatin1(Texts[method]);
}

} // namespace Import
