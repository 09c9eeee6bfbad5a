#pragma once
// The text and JSON forms of an import report.

#include "Import.Session.h"
#include "ImportCommandOptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ImportCommand {

QByteArray FormatReport(const Import::TImportReport& report, TReportFormat format);

} // namespace ImportCommand
