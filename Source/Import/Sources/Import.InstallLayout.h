#pragma once
// Where the programs find what ships with them (the reader libraries, the ready-made
// CSV maps): next to the program, as in the build tree, then in the installed layout
// beside the program's bin folder (wherever the package was unpacked), then in the
// folders named at build time.

#include <QStringList>

namespace Import {

enum TInstalledPart {
    ipReaderLibraries, // libkdbx.so, libkeepass1.so
    ipData,            // CsvMaps
};

// The folders to look in, in order, without repeats.
QStringList InstalledFolders(TInstalledPart part);

} // namespace Import
