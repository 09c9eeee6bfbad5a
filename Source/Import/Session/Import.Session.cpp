#include "Import.Session.h"

#include "CommonImporter.h"
#include "CommonLoader.h"
#include "Directory.h"
#include "Import.Session.Busy.h"
#include "Import.Session.Resume.h"
#include "Import.Sources.h"
#include "ImportedRecord.h"
#include "Oxa.Wipe.h"
#include "VLX.Clients.h"

#include <QFileInfo>

#include <atomic>

namespace Import {

TImportQuestions::~TImportQuestions() = default;

QString TargetText(const QString& container) {
    return container.isEmpty() ? QStringLiteral("/ (root)") : QStringLiteral("/ ") + container;
}

// The state of one press of Import.
struct TImportSession::TRun {
    TCommonLoader& Loader;
    VLX::TVlxClient& Client;
    TImportSettings& Settings;
    std::unique_ptr<TCommonImporter> Importer;
    // Chosen in an earlier pass of this run.
    TContainerChoice Group, Box;
    QString TypedStamp;
    bool StampTyped = false;
    QString Stamp;
    // Rows marked when sending started.
    std::vector<int> MarkedRows;
    TImportReport Report;
};

TImportSession::TImportSession(TImportQuestions& questions) : FQuestions(questions) {}

std::unique_ptr<TCommonLoader> TImportSession::Load(const TSourceKind& kind, TSourceOpening& opening) {
    // Another source: its first import gets a stamp of its own.
    FStampSource = nullptr;
    FKeptStamp.clear();
    if (kind.Has(snReaderLibrary) && opening.Library.isEmpty()) {
        FQuestions.ShowError(kind.MissingLibraryText);
        return nullptr;
    }
    const QFileInfo file(opening.Filename);
    if (!file.isFile()) {
        FQuestions.ShowError(file.isDir()
                                 ? QStringLiteral("\"%1\" is a folder, not a file.").arg(opening.Filename)
                                 : FileNotFoundText(opening.Filename));
        return nullptr;
    }
    if (kind.CheckFile) {
        // A file of another kind is named before any password is asked for it.
        const QString reason = kind.CheckFile(opening.Filename);
        if (!reason.isEmpty()) {
            FQuestions.ShowError(reason);
            return nullptr;
        }
    }
    std::unique_ptr<TCommonLoader> loader;
    std::atomic<bool> shown = false;
    std::atomic<bool> cancelled = false;
    bool loaded = false;
    // A wrong master password or key file is asked for again with the reason, for
    // as long as the user retypes it; any other failure ends the load.
    for (QString rejection;;) {
        if (kind.Has(snMasterPassword) && !FQuestions.SourceSecrets(kind, opening, rejection))
            return nullptr;
        loader = kind.MakeLoader(opening);
        // The loader keeps its own copy for as long as its passes need it.
        Oxa::WipeString(opening.Secret);
        // The first pass may run on another thread, which this one waits for; its
        // messages are held until it is known whether they go to the question.
        QStringList messages;
        loader->OnError = [&messages](const QString& message) { messages << message; };
        {
            TBusy busy(FQuestions);
            TCommonLoader& reading = *loader;
            loaded =
                FQuestions.RunCancellable([&reading] { return reading.LoadTree() && reading.EnumEntries(); },
                                          [&reading, &cancelled] {
                                              cancelled = true;
                                              reading.Cancel();
                                          });
        }
        loader->OnError = nullptr;
        if (!loaded && !cancelled && kind.Has(snMasterPassword) && loader->KeyRejected()) {
            rejection = messages.join(u'\n');
            if (rejection.isEmpty())
                rejection = QStringLiteral("The master password or key file is wrong.");
            continue;
        }
        for (const QString& message : messages) {
            shown = true;
            FQuestions.ShowError(message);
        }
        break;
    }
    loader->OnError = [this, &shown](const QString& message) {
        shown = true;
        FQuestions.ShowError(message);
    };
    if (loaded && kind.ChoosesFolders) {
        loader->RootDir()->CreateUniqueSubdirNames();
        QStringList names;
        cancelled = !FQuestions.ChooseFolders(*loader->RootDir(), names);
        loaded = !cancelled;
        if (loaded)
            loader->AddAllowedDirs(names);
    }
    if (loaded) {
        TBusy busy(FQuestions);
        FQuestions.LoadingStarted();
        loader->OnLoaderStatus = [this](TCommonLoader*, bool) { FQuestions.RecordLoaded(); };
        loaded = loader->Load(nullptr);
        loader->OnLoaderStatus = nullptr;
        if (loaded) {
            loader->AdjustRecords();
            loader->SortRecords();
        }
        FQuestions.LoadingEnded(loaded);
    }
    if (!kind.SecretNeededToImport)
        loader->SetPassword(QString());
    loader->OnError = nullptr;
    if (loaded)
        return loader;
    if (!shown && !cancelled)
        FQuestions.ShowError(QStringLiteral("Cannot read \"%1\".").arg(opening.Filename));
    return nullptr;
}

TImportReport TImportSession::Import(TCommonLoader& loader, VLX::TVlxClient& client,
                                     TImportSettings& settings) {
    TRun run{loader, client, settings, nullptr, {}, {}, {}, false, {}, {}, {}};
    if (settings.Resume)
        run.Importer = std::make_unique<TResumingImporter>(&loader);
    else
        run.Importer = std::make_unique<TCommonImporter>(&loader);
    FRunning = run.Importer.get();
    run.Report.Method = ImportMethodReportText(settings.Method);

    // A step that goes back returns to the method; a front end that cannot
    // answer again (no questions to go back to) ends the run instead.
    using TStepFn = TStep (TImportSession::*)(TRun&);
    static constexpr TStepFn Steps[] = {
        &TImportSession::PlanMethod, &TImportSession::SignInStep,  &TImportSession::ChooseDestination,
        &TImportSession::CheckTags,  &TImportSession::ChooseStamp, &TImportSession::Confirm,
        &TImportSession::Send};
    for (bool again = true; again;) {
        again = false;
        for (const TStepFn step : Steps) {
            const TStep next = (this->*step)(run);
            if (next == stNext)
                continue;
            again = next == stBack && settings.Interactive;
            break;
        }
    }
    FRunning = nullptr;
    run.Importer->Clear();
    return std::move(run.Report);
}

TStep TImportSession::PlanMethod(TRun& run) {
    if (!run.Settings.AskMethod)
        return stNext;
    TImportMethod method = run.Settings.Method;
    if (FQuestions.ChooseMethod(*run.Importer, method) != stNext)
        return stStop;
    run.Settings.Method = method;
    return stNext;
}

TStep TImportSession::SignInStep(TRun& run) {
    if (SignIn(run.Client))
        return stNext;
    run.Report.Error = run.Client.ErrorMsg();
    return stStop;
}

TStep TImportSession::ChooseDestination(TRun& run) {
    TCommonImporter& importer = *run.Importer;
    importer.SetSpecifiedGroupId(0);
    importer.SetSpecifiedGroupName(QString());
    importer.SetSpecifiedBoxId(0);
    importer.SetSpecifiedBoxName(QString());
    importer.SetSpecifiedParentId(0);
    const TImportMethod method = run.Settings.Method;
    if (method != imSpecifyGroup && method != imSpecifyBox)
        return stNext;

    const bool groups = method == imSpecifyGroup;
    TContainerChoice& earlier = groups ? run.Group : run.Box;
    if (earlier.Id > 0)
        if (const auto object = run.Client.GetSafeBox(earlier.Id))
            earlier.Name = object->Name();
    TContainerChoice choice = earlier;
    const TStep step = FQuestions.ChooseDestination(run.Client, groups, choice);
    if (step == stBack)
        return run.Settings.BackToMethod ? stBack : stStop;
    if (step != stNext)
        return stStop;
    earlier = choice;
    if (groups) {
        importer.SetSpecifiedGroupName(choice.Name);
        importer.SetSpecifiedGroupId(choice.Id);
    } else {
        importer.SetSpecifiedBoxName(choice.Name);
        importer.SetSpecifiedBoxId(choice.Id);
        importer.SetSpecifiedParentId(choice.ParentId);
    }
    return stNext;
}

TStep TImportSession::CheckTags(TRun& run) {
    TCommonImporter& importer = *run.Importer;
    VLX::TVlxClient& client = run.Client;
    bool tagManager = client.SafeBoxManager();
    VLX::TTagList missing;
    {
        TBusy busy(FQuestions);
        // A specified container may widen the right to add tags; its repository
        // read failing is not fatal, the records' own refusals will say why.
        if (importer.SpecifiedGroupId() > 0) {
            importer.CheckFreeTags(&client, importer.SpecifiedGroupId(), 0, tagManager, missing, nullptr);
        } else if (importer.SpecifiedBoxId() > 0) {
            importer.CheckFreeTags(&client, importer.SpecifiedBoxId(), importer.SpecifiedParentId(),
                                   tagManager, missing, nullptr);
        } else if (!importer.CheckFreeTags(&client, 0, 0, tagManager, missing, nullptr)) {
            const QString message = client.ErrorMsg();
            if (!message.isEmpty())
                FQuestions.ShowError(message);
            run.Report.Error = QStringLiteral("cannot read the tag repository") +
                               (message.isEmpty() ? QString() : QStringLiteral(": ") + message);
            return stStop;
        }
    }
    run.Report.MissingTags = missing.Tags();
    run.Report.MayCreateTags = tagManager;
    if (!missing.IsEmpty() && !FQuestions.AcceptMissingTags(missing.Tags(), tagManager)) {
        client.Disconnect(true);
        return stStop;
    }
    return stNext;
}

TStep TImportSession::ChooseStamp(TRun& run) {
    const QString proposal = run.StampTyped                ? run.TypedStamp
                             : FStampSource == &run.Loader ? FKeptStamp
                                                           : run.Importer->PrepareForImport(true);
    QString stamp = proposal;
    const TStep step = FQuestions.ChooseStamp(stamp);
    stamp = stamp.trimmed();
    if (stamp != proposal) {
        run.TypedStamp = stamp;
        run.StampTyped = true;
    }
    if (step != stNext)
        return step;
    run.Stamp = stamp;
    return stNext;
}

namespace {

QString TargetOf(const TCommonImporter& importer, TImportMethod method) {
    if (method == imSpecifyGroup)
        return importer.SpecifiedGroupName();
    if (method == imSpecifyBox)
        return importer.SpecifiedBoxName();
    return QString();
}

} // namespace

TStep TImportSession::Confirm(TRun& run) {
    const TImportMethod method = run.Settings.Method;
    const QString target = TargetOf(*run.Importer, method);
    TImportSummary summary;
    summary.Count = run.Loader.CountOfMarked();
    summary.MethodText = ImportMethodReportText(method);
    summary.Target = TargetText(target);
    summary.Stamp = run.Stamp;
    summary.Server = run.Client.BaseURL();
    return FQuestions.Confirm(summary);
}

void TImportSession::BindEngineEvents(TRun& run) {
    TCommonImporter& importer = *run.Importer;
    TImportReport& report = run.Report;
    importer.OnImportStatus = [this](TCommonImporter* sender, const QString& name, bool before) {
        FQuestions.RecordStatus(name, before, sender->OK(), sender->Errors());
    };
    importer.OnUpdateGrid = [this](int row, bool mark) { FQuestions.RecordMarkChanged(row, mark); };
    importer.OnReportError = [this, &report](const QString& name, int code, const QString& message) {
        report.Failures.push_back({name, code, message});
        FQuestions.RecordFailed(report.Failures.back());
    };
    importer.OnReportBoxError = [this, &report](const QString& name, const QString& prefix,
                                                const QString& postfix) {
        report.ContainerErrors.push_back({name, prefix, postfix});
        FQuestions.ContainerFailed(report.ContainerErrors.back());
    };
    importer.OnHandleMessages = [this] { FQuestions.ProcessEvents(); };
    importer.OnAbort = [this, &report] {
        if (!FQuestions.AbortRequested())
            return false;
        report.Aborted = true;
        return true;
    };
}

void TImportSession::CountResults(TRun& run) {
    TImportReport& report = run.Report;
    report.Failed = 0;
    report.NotSent = 0;
    for (const int row : run.MarkedRows) {
        const TImportedRecord* record = run.Loader.Record(row);
        if (record->SendResult().State == ssFailed)
            ++report.Failed;
        else if (record->Marked())
            ++report.NotSent;
    }
}

TStep TImportSession::Send(TRun& run) {
    TCommonImporter& importer = *run.Importer;
    TCommonLoader& loader = run.Loader;
    VLX::TVlxClient& client = run.Client;
    TImportReport& report = run.Report;
    const TImportMethod method = run.Settings.Method;

    importer.PrepareForImport(false, run.Stamp);
    importer.SetUpdate(run.Settings.Update);
    importer.SetConnections(run.Settings.Connections);
    BindEngineEvents(run);
    report.Method = ImportMethodReportText(method);
    report.Target = TargetOf(importer, method);
    report.Stamp = run.Stamp;
    report.Server = client.BaseURL();
    report.Marked = loader.CountOfMarked();
    run.MarkedRows.clear();
    for (int row = 0; row < loader.Count(); ++row)
        if (loader.Record(row)->Marked())
            run.MarkedRows.push_back(row);
    FStampSource = &loader;
    FKeptStamp = run.Stamp;

    // Every attempt of this press counts: a rejected access code repeats the
    // sending of what is still marked.
    bool done = false;
    for (;;) {
        if (!EnsureAccessCode(client))
            return stBack;
        report.Sending = true;
        report.Fatal = false;
        report.Canceled = false;
        report.Error.clear();
        importer.Clear();
        FQuestions.RunStarting(loader.CountOfMarked());
        {
            TBusy busy(FQuestions);
            done = importer.Run(method, &client);
        }
        FQuestions.RunEnded();
        report.Sent += importer.OK();
        report.Errors += importer.Errors();
        if (const auto* resuming = dynamic_cast<const TResumingImporter*>(&importer))
            report.Resumed += resuming->Resumed();
        if (done)
            break;
        report.Canceled = importer.Canceled();
        report.Fatal = importer.FatalError();
        const QString clientError = client.ErrorMsg();
        if (report.Canceled)
            FQuestions.ShowInformation(QStringLiteral("Import broken"));
        else if (report.Fatal)
            FQuestions.ShowError(QStringLiteral("Import Error: %1").arg(clientError));
        const auto* resuming = dynamic_cast<const TResumingImporter*>(&importer);
        if (resuming && !resuming->ResumeError().isEmpty())
            report.Error =
                QStringLiteral("cannot read the records of the run to resume: ") + resuming->ResumeError();
        else if (report.Fatal)
            report.Error = clientError;
        else if (!report.ContainerErrors.empty())
            report.Error =
                QStringLiteral("Safe Boxes or Safe Box Groups could not be made; no record was sent");
        else
            report.Error = QStringLiteral("Import broken");
        if (!AccessCodeRejected(client) || !run.Settings.Interactive)
            break;
    }
    CountResults(run);
    return stNext;
}

} // namespace Import
