#include "ImportCommandRun.h"

#include "ImportCommandResume.h"
#include "ImportedRecord.h"
#include "Oxa.Wipe.h"
#include "VLX.Clients.h"
#include "VLX.ProgramInfo.h"

#include <cstdio>

#include <unistd.h>

namespace ImportCommand {

using namespace Import;
using namespace VLX;

TSecrets::~TSecrets() {
    Oxa::WipeString(Password);
    Oxa::WipeString(AccessCode);
}

namespace {

QString Failure(const TVlxClient& client, const QString& what) {
    const QString message = client.ErrorMsg();
    return message.isEmpty() ? what : what + QStringLiteral(": ") + message;
}

void ConfigureTls(TVlxClient& client, const TOptions& options) {
    TVlxTlsSettings tls = client.TlsSettings();
    tls.CertCAFile = options.CaFile;
    if (!options.TrustFingerprint.isEmpty())
        tls.TrustedCertificates[TVlxOpenSSL::ServerAddress(client.BaseURL())].insert(
            options.TrustFingerprint);
    client.SetTlsSettings(tls);
}

// Status, password sign-in, session check, user configuration and second factor,
// in the order the program's sign-in uses.
bool SignIn(TVlxClient& client, const TOptions& options, TSecrets& secrets, QString& error) {
    client.SetBaseURL(options.Server);
    client.SetDomain(options.Domain);
    client.SetUserName(options.User);
    client.SetPassword(secrets.Password);
    Oxa::WipeString(secrets.Password);
    if (!secrets.AccessCode.isEmpty())
        client.SetAccessCode(secrets.AccessCode);
    Oxa::WipeString(secrets.AccessCode);
    ConfigureTls(client, options);
    if (!client.Status(false)) {
        error = Failure(client, QStringLiteral("server status failed"));
        return false;
    }
    if (!client.Connect(nullptr, QStringLiteral("VLX Importer"), ProgramVersionText(3), BuildDateText(true),
                        true)) {
        error = client.ErrorCode() == 401 ? QStringLiteral("Login failed: unknown user name or bad password")
                                          : Failure(client, QStringLiteral("sign-in failed"));
        return false;
    }
    bool authenticated = false;
    if (!client.LoginStatus(authenticated, true) || !client.GetUserConfiguration(QString(), true)) {
        error = Failure(client, QStringLiteral("sign-in failed"));
        return false;
    }
    if (client.SecondFactorRequired()) {
        if (options.Totp.isEmpty()) {
            error = QStringLiteral("the server asks for a second factor: give it with --totp");
            return false;
        }
        if (!client.SecondFactor(options.Totp)) {
            error = Failure(client, QStringLiteral("second factor refused"));
            return false;
        }
    }
    return true;
}

// The Safe Box or Safe Box Group named on the command line.
bool ResolveTarget(TVlxClient& client, const TOptions& options, TCommonImporter& importer, QString& error) {
    const bool group = *options.Method == imSpecifyGroup;
    const TVlxObjectType wanted = group ? vlxSafeBoxGroup : vlxSafeBox;
    const QString kind = group ? QStringLiteral("Safe Box Group") : QStringLiteral("Safe Box");
    std::unique_ptr<TVlxObject> found;
    if (options.TargetId > 0) {
        found = client.GetSafeBox(options.TargetId);
        if (!found) {
            error = Failure(client, QStringLiteral("cannot read %1 %2").arg(kind).arg(options.TargetId));
            return false;
        }
    } else {
        TVlxList all;
        if (!client.GetSafeBoxes(0, &all, true, false, false)) {
            error = Failure(client, QStringLiteral("cannot list the Safe Boxes"));
            return false;
        }
        for (int i = all.Count() - 1; i >= 0; --i) {
            if (all[i]->GetObjType() != wanted || all[i]->Name() != options.TargetName)
                continue;
            if (found) {
                error = QStringLiteral("more than one %1 is named %2: use --target-id")
                            .arg(kind, options.TargetName);
                return false;
            }
            found = all.Extract(i);
        }
        if (!found) {
            error = QStringLiteral("no %1 named %2").arg(kind, options.TargetName);
            return false;
        }
    }
    const auto* box = dynamic_cast<const TVlxSafeBox*>(found.get());
    if (!box || found->GetObjType() != wanted) {
        error = QStringLiteral("%1 is not a %2").arg(options.TargetId).arg(kind);
        return false;
    }
    if (group) {
        importer.SetSpecifiedGroupId(box->Id());
        importer.SetSpecifiedGroupName(box->Name());
    } else {
        importer.SetSpecifiedBoxId(box->Id());
        importer.SetSpecifiedBoxName(box->Name());
        importer.SetSpecifiedParentId(box->ParentId());
    }
    return true;
}

bool CheckTags(TVlxClient& client, TImportMethod method, TCommonImporter& importer, TImportReport& report) {
    bool mayCreate = client.SafeBoxManager();
    TTagList missing;
    bool checked = true;
    if (method == imSpecifyGroup)
        importer.CheckFreeTags(&client, importer.SpecifiedGroupId(), 0, mayCreate, missing, nullptr);
    else if (method == imSpecifyBox)
        importer.CheckFreeTags(&client, importer.SpecifiedBoxId(), importer.SpecifiedParentId(), mayCreate,
                               missing, nullptr);
    else
        checked = importer.CheckFreeTags(&client, 0, 0, mayCreate, missing, nullptr);
    if (!checked) {
        report.Error = Failure(client, QStringLiteral("cannot read the tag repository"));
        return false;
    }
    report.MissingTags = missing.Tags();
    report.MayCreateTags = mayCreate;
    return true;
}

// A progress line on a terminal, rewritten for every record.
class TProgressLine {
public:
    explicit TProgressLine(int total) : FTotal(total), FActive(isatty(STDERR_FILENO)) {}
    ~TProgressLine() {
        if (FActive && FCurrent > 0)
            std::fputs("\n", stderr);
    }
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;

    void Next(const QString& name) {
        ++FCurrent;
        if (FActive)
            std::fprintf(stderr, "\r\033[K[%d/%d] %s", FCurrent, FTotal, name.left(60).toUtf8().constData());
    }

private:
    int FTotal;
    int FCurrent = 0;
    bool FActive;
};

} // namespace

void RunImport(const TOptions& options, TCommonLoader& loader, TSecrets& secrets, TImportReport& report) {
    const TImportMethod method = *options.Method;
    report.Method = ImportMethodReportText(method);
    report.Marked = loader.CountOfMarked();
    report.StillMarked = report.Marked;
    TVlxClient client;
    TResumingImporter importer(&loader);
    if (!SignIn(client, options, secrets, report.Error))
        return;
    if ((method == imSpecifyGroup || method == imSpecifyBox) &&
        !ResolveTarget(client, options, importer, report.Error))
        return;
    report.Target = method == imSpecifyGroup ? importer.SpecifiedGroupName()
                    : method == imSpecifyBox ? importer.SpecifiedBoxName()
                                             : QString();
    if (!CheckTags(client, method, importer, report))
        return;

    report.Stamp = options.Stamp ? *options.Stamp : importer.PrepareForImport(true);
    importer.PrepareForImport(false, report.Stamp);
    importer.SetUpdate(options.Update);
    int unmarked = 0;
    TProgressLine progress(report.Marked);
    importer.OnImportStatus = [&](TCommonImporter*, const QString& name, bool before) {
        if (before)
            progress.Next(name);
    };
    importer.OnUpdateGrid = [&](int, bool mark) {
        if (!mark)
            ++unmarked;
    };
    importer.OnReportError = [&](const QString& name, int code, const QString& message) {
        report.Failures.push_back({name, code, message});
    };
    importer.OnReportBoxError = [&](const QString& name, const QString& prefix, const QString& postfix) {
        report.ContainerErrors << prefix + name + postfix;
    };
    importer.Clear();
    const bool done = importer.Run(method, &client);

    report.Sent = importer.OK();
    report.Failed = unmarked - importer.OK();
    report.Resumed = importer.Resumed();
    report.StillMarked = loader.CountOfMarked();
    report.Errors = importer.Errors();
    report.Fatal = importer.FatalError();
    if (done)
        return;
    if (!importer.ResumeError().isEmpty())
        report.Error =
            QStringLiteral("cannot read the records of the run to resume: ") + importer.ResumeError();
    else if (importer.FatalError())
        report.Error = client.ErrorMsg();
    else if (!report.ContainerErrors.isEmpty())
        report.Error = QStringLiteral("Safe Boxes or Safe Box Groups could not be made; no record was sent");
    else
        report.Error = QStringLiteral("Import broken");
}

} // namespace ImportCommand
