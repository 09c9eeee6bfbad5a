#pragma once
// The outcome of one vlx-import run and its text and JSON forms.

#include "ImportCommandOptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ImportCommand {

struct TFailure {
    QString Name;
    int Code = 0;
    QString Message;
};

struct TImportReport {
    QString Method;
    QString Target;
    QString Stamp;
    int Marked = 0;      // records marked when the run started
    int Sent = 0;        // created or updated on the server
    int Failed = 0;      // refused and given up (no longer marked)
    int StillMarked = 0; // never sent: left for a later run
    int Resumed = 0;     // already on the server from the run being resumed
    int Errors = 0;      // the engine's error count, containers included
    QStringList MissingTags;
    bool MayCreateTags = false;
    std::vector<TFailure> Failures;
    QStringList ContainerErrors;
    QString Error; // what ended the run early, when anything did
    bool Fatal = false;

    bool Complete() const {
        return Error.isEmpty() && Failed == 0 && StillMarked == 0 && ContainerErrors.isEmpty() &&
               Sent + Resumed == Marked;
    }
};

QByteArray FormatReport(const TImportReport& report, TReportFormat format);

} // namespace ImportCommand
