// VlxImporter: the desktop program. One copy runs at a time; a second start
// brings the first copy's window to the front and hands it the file it was
// started with (a file opened from the desktop, or "VlxImporter FILE").

#include "Import.VLX.Application.h"
#include "Import.VLX.MainAll.h"
#include "Import.VLX.SingleCopy.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    Import::TGuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VlxImporter"));
    // The desktop matches the window to its launcher (and icon) by this name.
    QApplication::setDesktopFileName(QStringLiteral(VLX_APP_ID));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Moves password records from other password managers into a Vaultik server."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A source file to open on the page of its kind, "
                                                "chosen by its extension."),
                                 QStringLiteral("[FILE]"));
    parser.process(app);
    if (parser.positionalArguments().size() > 1) {
        fprintf(stderr, "VlxImporter opens one file at a time.\n");
        return 2;
    }
    // The running copy has a folder of its own: it gets the full path.
    const QString file = parser.positionalArguments().isEmpty()
                             ? QString()
                             : QFileInfo(parser.positionalArguments().first()).absoluteFilePath();

    Import::TSingleCopy singleCopy;
    if (singleCopy.RaiseRunningCopy(file))
        return 0;
    Import::TMainImportWin5 window;
    singleCopy.Listen(&window);
    QObject::connect(&singleCopy, &Import::TSingleCopy::OpenRequested, &window,
                     [&window](const QString& handed) { window.OpenSourceFile(handed); });
    window.show();
    // Once the window is up: opening may ask for a master password or a field map.
    if (!file.isEmpty())
        QTimer::singleShot(0, &window, [&window, file] { window.OpenSourceFile(file); });
    return app.exec();
}
