// VlxImporter: the desktop program. One copy runs at a time; a second start
// brings the first copy's window to the front.

#include "Import.VLX.Application.h"
#include "Import.VLX.MainAll.h"
#include "Import.VLX.SingleCopy.h"

int main(int argc, char** argv) {
    Import::TGuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VlxImporter"));
    Import::TSingleCopy singleCopy;
    if (singleCopy.RaiseRunningCopy())
        return 0;
    Import::TMainImportWin5 window;
    singleCopy.Listen(&window);
    window.show();
    return app.exec();
}
