#include "ImportCommand.h"

#include "ImportCommandList.h"
#include "ImportCommandOptions.h"
#include "ImportCommandRun.h"
#include "ImportCommandSecrets.h"
#include "ImportCommandSource.h"
#include "Oxa.Wipe.h"

#include <cstdio>

namespace ImportCommand {

using namespace Import;

namespace {

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

int Fail(int status, const QString& message) {
    std::fprintf(stderr, "vlx-import: %s\n", message.toLocal8Bit().constData());
    return status;
}

// The stamp a run would write, so that listed bodies are the ones sent.
void ApplyStamp(TCommonImporter& importer, const TOptions& options) {
    importer.PrepareForImport(false, options.Stamp ? *options.Stamp : importer.PrepareForImport(true));
}

int ShowPlan(const TOptions& options, TCommonLoader& loader) {
    TCommonImporter importer(&loader);
    const bool group = options.Method && *options.Method == imSpecifyGroup;
    const QString target = options.TargetName.isEmpty() && options.TargetId > 0
                               ? QString::number(options.TargetId)
                               : options.TargetName;
    if (group) {
        importer.SetSpecifiedGroupName(target);
        importer.SetSpecifiedGroupId(options.TargetId);
    } else {
        importer.SetSpecifiedBoxName(target);
        importer.SetSpecifiedBoxId(options.TargetId);
    }
    ApplyStamp(importer, options);
    if (options.List) {
        WriteRecordList(importer, options.Method ? &*options.Method : nullptr, options.ShowSecrets, stdout);
        return ExitDone;
    }
    TImportTreeNode tree;
    importer.CreateTree(tree, *options.Method, 0, 0, target);
    WriteTree(tree, stdout);
    std::printf("%d record(s) to import, Import Stamp: %s\n", loader.CountOfMarked(),
                importer.ImportedStr().isEmpty() ? "(not used)"
                                                 : importer.ImportedStr().toUtf8().constData());
    return ExitDone;
}

} // namespace

int Execute(const QStringList& arguments) {
    TOptions options;
    QString error;
    if (!ParseCommandLine(arguments, options, error))
        return Fail(ExitUsage, error + QStringLiteral(" (see --help)"));
    if (options.Help) {
        std::fputs(HelpText().toLocal8Bit().constData(), stdout);
        return ExitDone;
    }

    // Standard input gives its lines in this order.
    QString sourcePassword;
    TSecrets secrets;
    const bool read =
        ReadSecret(options.SourcePassword, QStringLiteral("Master password"), sourcePassword, error) &&
        (!options.Sends() ||
         (ReadSecret(options.Password, QStringLiteral("Password"), secrets.Password, error) &&
          ReadSecret(options.AccessCode, QStringLiteral("Access code"), secrets.AccessCode, error)));
    if (!read) {
        Oxa::WipeString(sourcePassword);
        return Fail(ExitUsage, error);
    }
    std::unique_ptr<TCommonLoader> loader = LoadSource(options, sourcePassword, error);
    Oxa::WipeString(sourcePassword);
    if (!loader)
        return Fail(error.startsWith(QLatin1String("no top-level folder")) ? ExitUsage : ExitFailed, error);
    if (!options.Sends())
        return ShowPlan(options, *loader);

    TImportReport report;
    RunImport(options, *loader, secrets, report);
    const QByteArray text = FormatReport(report, options.Report);
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    return report.Complete() ? ExitDone : ExitFailed;
}

} // namespace ImportCommand
