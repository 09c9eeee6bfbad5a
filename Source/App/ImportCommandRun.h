#pragma once
// One import into the server: sign-in, the target, the tag check, the stamp,
// the engine's run and its report.

#include "CommonLoader.h"
#include "ImportCommandOptions.h"
#include "ImportCommandReport.h"

namespace ImportCommand {

struct TSecrets {
    QString Password;
    QString AccessCode;
    ~TSecrets();
};

// Fills the report; the secrets are wiped once the client holds them.
void RunImport(const TOptions& options, Import::TCommonLoader& loader, TSecrets& secrets,
               TImportReport& report);

} // namespace ImportCommand
