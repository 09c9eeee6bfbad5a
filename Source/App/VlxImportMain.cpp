// vlx-import: imports a password database into a Vaultik server from the command line.

#include "ImportCommand.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    return ImportCommand::Execute(QCoreApplication::arguments().mid(1));
}
