#pragma once
// An importer that continues an earlier run of the same Import Stamp: once the
// containers are known, records that already arrived there with that stamp are
// taken off the list instead of being sent again.

#include "CommonImporter.h"

namespace Import {

class TResumingImporter : public TCommonImporter {
public:
    using TCommonImporter::TCommonImporter;

    bool CreateBoxes() override;

    // Records found on the server and not sent again.
    int Resumed() const { return FResumed; }
    // Why the server's records could not be read; empty when they could.
    const QString& ResumeError() const { return FResumeError; }

private:
    // Names of the records of the box whose notes carry the stamp; false when unreadable.
    bool StampedNames(int boxId, QSet<QString>& names);

    int FResumed = 0;
    QString FResumeError;
};

} // namespace Import
