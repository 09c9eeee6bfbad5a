#include "ImportCommand.h"

#include "CommonImporter.h"
#include "CommonLoader.h"
#include "Import.Csv.Files.h"
#include "Import.RevertClasses.h"
#include "Import.Session.Remove.h"
#include "ImportCommandList.h"
#include "ImportCommandOptions.h"
#include "ImportCommandQuestions.h"
#include "ImportCommandReport.h"
#include "ImportCommandSecrets.h"
#include "Oxa.Wipe.h"
#include "Sentiq.Classes.h"
#include "RemoveCommandReport.h"
#include "VLX.Clients.h"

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

void ConfigureTls(VLX::TVlxClient& client, const TOptions& options) {
    client.SetBaseURL(options.Server);
    VLX::TVlxTlsSettings tls = client.TlsSettings();
    tls.CertCAFile = options.CaFile;
    if (!options.TrustFingerprint.isEmpty())
        tls.TrustedCertificates[VLX::TVlxOpenSSL::ServerAddress(client.BaseURL())].insert(
            options.TrustFingerprint);
    client.SetTlsSettings(tls);
}

// The reader library the kind needs: as given, else its default place.
QString ReaderLibrary(const TOptions& options) {
    const TSourceKind& kind = *options.Source;
    if (!kind.Has(snReaderLibrary))
        return QString();
    if (const auto given = options.Libraries.find(kind.Id); given != options.Libraries.end())
        return given->second;
    return kind.DefaultLibrary ? kind.DefaultLibrary() : QString();
}

// The single-sign-on client, its log on standard error (it holds no secrets).
std::unique_ptr<Sentiq::TSentiq> StartSentiq() {
    auto sentiq = std::make_unique<Sentiq::TSentiq>(true);
    sentiq->SetOnSentiqLogMsgCallback([](int, const QString& message) {
        std::fprintf(stderr, "vlx-import: sso: %s\n", message.toLocal8Bit().constData());
    });
    if (!sentiq->Initialized())
        std::fprintf(stderr, "vlx-import: sso: %s\n",
                     sentiq->LoadError().isEmpty() ? "no Sentiq SSO client is configured"
                                                   : sentiq->LoadError().toLocal8Bit().constData());
    return sentiq;
}

void Write(const QByteArray& text) {
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
}

// --list-stamps and --remove-stamp: the server's records, no source file.
int RunRemoval(const TOptions& options, TSecrets& secrets) {
    TCommandQuestions questions(options, secrets);
    TRemoveSession session(questions);
    VLX::TVlxClient client;
    ConfigureTls(client, options);
    if (options.ListStamps) {
        if (!session.SignIn(client))
            return Fail(ExitFailed, questions.LastError().isEmpty() ? QStringLiteral("not signed in")
                                                                    : questions.LastError());
        session.SignInSession().BindClientCallbacks(client);
        TRevertLoader loader(&client, false, QString());
        QStringList stamps;
        if (!session.ListStamps(loader, stamps))
            return Fail(ExitFailed, QStringLiteral("cannot list the Import Stamps: ") + client.ErrorMsg());
        Write(FormatStamps(stamps, options.Report));
        return ExitDone;
    }
    TRemoveSettings settings;
    settings.Stamp = *options.RemoveStamp;
    settings.Delete = !options.DryRun;
    TRemoveReport report = session.Run(client, settings);
    // A failed sign-in is told by what was last shown.
    if (!report.SignedIn && !questions.LastError().isEmpty())
        report.Error = questions.LastError();
    Write(FormatRemoveReport(report, options.Report, options.DryRun));
    if (options.DryRun)
        return report.Error.isEmpty() ? ExitDone : ExitFailed;
    return report.Complete() ? ExitDone : ExitFailed;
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
    TSecrets secrets;
    const bool read =
        ReadSecret(options.SourcePassword, QStringLiteral("Master password"), secrets.SourcePassword,
                   error) &&
        (!options.SignsIn() ||
         (ReadSecret(options.Password, QStringLiteral("Password"), secrets.Password, error) &&
          ReadSecret(options.AccessCode, QStringLiteral("Access code"), secrets.AccessCode, error)));
    if (!read)
        return Fail(ExitUsage, error);

    if (options.Removes())
        return RunRemoval(options, secrets);

    TCommandQuestions questions(options, secrets);
    TImportSession session(questions);
    TSourceOpening opening;
    opening.Filename = options.SourceFile;
    opening.Library = ReaderLibrary(options);
    opening.Secret = secrets.SourcePassword;
    opening.KeyFile = options.KeyFile;
    opening.Iterations = options.Iterations;
    opening.ExtraTags = options.ExtraTags;
    opening.SecretAccounts = options.SecretAccounts;
    if (!options.MapFile.isEmpty()) {
        auto map = std::make_shared<TCsvParamRec>();
        if (!ReadCsvMapFile(options.MapFile, *map, &error))
            return Fail(ExitUsage, error.isEmpty()
                                       ? QStringLiteral("cannot read the map %1").arg(options.MapFile)
                                       : error);
        opening.FieldMap = std::move(map);
    }
    Oxa::WipeString(secrets.SourcePassword);
    const std::unique_ptr<TCommonLoader> loader = session.Load(*options.Source, opening);
    if (!loader)
        return Fail(questions.UsageError() ? ExitUsage : ExitFailed,
                    questions.LastError().isEmpty() ? QStringLiteral("cannot read %1").arg(options.SourceFile)
                                                    : questions.LastError());
    if (!options.Sends())
        return ShowPlan(options, *loader);

    VLX::TVlxClient client;
    ConfigureTls(client, options);
    std::unique_ptr<Sentiq::TSentiq> sentiq;
    if (options.Sso) {
        sentiq = StartSentiq();
        session.SetSentiq(sentiq.get());
        session.BindCertificateCallback(client);
    }
    TImportSettings settings;
    settings.Method = *options.Method;
    settings.AskMethod = false;
    settings.Interactive = false;
    settings.Update = options.Update;
    settings.Resume = options.Resume;
    if (options.Connections > 0)
        settings.Connections = options.Connections;
    TImportReport report = session.Import(*loader, client, settings);
    // Before sending, the reason is the one last shown.
    if (!report.Sending && !questions.LastError().isEmpty())
        report.Error = questions.LastError();
    else if (!report.Sending && report.Error.isEmpty())
        report.Error = QStringLiteral("the import did not start");
    if (!report.Sending)
        report.Marked = report.NotSent = loader->CountOfMarked();
    const QByteArray text = FormatReport(report, options.Report);
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    return report.Complete() ? ExitDone : ExitFailed;
}

} // namespace ImportCommand
