#pragma once
// The text and JSON forms of a removal report and of the stamp list.

#include "Import.Session.Remove.h"
#include "ImportCommandOptions.h"

#include <QByteArray>
#include <QStringList>

namespace ImportCommand {

// dryRun: what would be deleted (records, then containers left empty).
QByteArray FormatRemoveReport(const Import::TRemoveReport& report, TReportFormat format, bool dryRun);
QByteArray FormatStamps(const QStringList& stamps, TReportFormat format);

} // namespace ImportCommand
