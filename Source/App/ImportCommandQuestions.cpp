/*
 * Answers the import and removal engine's questions from the parsed options and the secrets read
 * earlier, without ever prompting. The sign-in password and the access code are handed out once
 * and then wiped. A second Credentials call, or a rejected second factor or access code, is
 * therefore answered false with a reason. ShowError keeps only the latest message, which the
 * caller reads through LastError, while ShowInformation drops its messages. Progress is written to
 * standard error as one rewritten line, and only when standard error is a terminal.
 */
#include "ImportCommandQuestions.h"

#include "Directory.h"
#include "Import.Sources.h"
#include "Oxa.Wipe.h"
#include "Sentiq.Classes.h"
#include "VLX.Clients.h"
#include "VLX.VlxList.h"

#include <cstdio>

#include <unistd.h>

namespace ImportCommand {

using namespace Import;
using namespace VLX;

// All three secrets are wiped on destruction, including any that were never handed out.
TSecrets::~TSecrets() {
    Oxa::WipeString(SourcePassword);
    Oxa::WipeString(Password);
    Oxa::WipeString(AccessCode);
}

// Whether to draw progress is decided once, at construction, from whether standard error is a
// terminal.
TCommandQuestions::TCommandQuestions(const TOptions& options, TSecrets& secrets)
    : FOptions(options), FSecrets(secrets), FProgress(isatty(STDERR_FILENO)) {}

TCommandQuestions::~TCommandQuestions() = default;

bool TCommandQuestions::SourceSecrets(const TSourceKind&, TSourceOpening&, const QString& rejection) {
    // The opening already holds what the command line gave; a refused one is not
    // tried again.
    if (!rejection.isEmpty()) {
        ShowError(rejection);
        return false;
    }
    return true;
}

// Each --folder must equal a top-level folder name exactly. Any mismatch fails the question and
// sets UsageError.
bool TCommandQuestions::ChooseFolders(const TDirectory& root, QStringList& names) {
    // An unknown name would otherwise choose no folder, which means all of them.
    QStringList unknown;
    for (const QString& name : FOptions.Folders) {
        const auto& known = root.SubNames();
        if (std::none_of(known.begin(), known.end(),
                         [&](const TSubName& entry) { return entry.Name == name; }))
            unknown << name;
    }
    if (!unknown.isEmpty()) {
        FUsageError = true;
        ShowError(QStringLiteral("no top-level folder named %1").arg(unknown.join(QStringLiteral(", "))));
        return false;
    }
    // None named: every folder.
    names = FOptions.Folders;
    return true;
}

TStep TCommandQuestions::ChooseMethod(TCommonImporter&, TImportMethod& method) {
    // This relies on Method being set, which Validate requires for sending commands and for
    // --dry-run.
    method = *FOptions.Method;
    return stNext;
}

QString TCommandQuestions::ServerAddress() {
    return FOptions.Server;
}

bool TCommandQuestions::Credentials(QString& url, QString& domain, QString& userName, QString& password,
                                    bool) {
    // The password is given once: a refused one is not tried again.
    if (FCredentialsGiven)
        return false;
    // The flag is set before the password check, so even a missing password uses up the single
    // attempt.
    FCredentialsGiven = true;
    if (FOptions.Password.Kind == TSecretSource::None) {
        ShowError(QStringLiteral("single sign-on did not sign in, and no password was given "
                                 "(--password-stdin or --password-env)"));
        return false;
    }
    url = FOptions.Server;
    domain = FOptions.Domain;
    userName = FOptions.User;
    // The password is copied out, then wiped from the secrets, since it is handed out only once.
    password = FSecrets.Password;
    Oxa::WipeString(FSecrets.Password);
    return true;
}

bool TCommandQuestions::TrustCertificate(TVlxClient&) {
    // Trust is given up front (--trust-fingerprint, --ca-file), never asked.
    return false;
}

bool TCommandQuestions::AllowPlainHttp(const QString&) {
    return FOptions.AllowHttp;
}

// The --totp code is given once, so a refused code ends the question instead of sending the same
// code again.
bool TCommandQuestions::SecondFactor(TVlxClient&, QString& code, bool rejected) {
    if (rejected) {
        ShowError(QStringLiteral("second factor refused"));
        return false;
    }
    if (FOptions.Totp.isEmpty()) {
        ShowError(QStringLiteral("the server asks for a second factor: give it with --totp"));
        return false;
    }
    code = FOptions.Totp;
    return true;
}

bool TCommandQuestions::AccessCode(TVlxClient&, QString& code, bool rejected) {
    if (rejected) {
        ShowError(QStringLiteral("the access code was rejected"));
        return false;
    }
    // No code given: the run goes on, for servers that ask none.
    code = FSecrets.AccessCode;
    // The access code is wiped after it is handed out, as the password is.
    Oxa::WipeString(FSecrets.AccessCode);
    return true;
}

void TCommandQuestions::SsoSignedIn(const QString& userName) {
    std::fprintf(stderr, "vlx-import: %s\n", Sentiq::SentiqGreeting(userName).toLocal8Bit().constData());
}

// By id, the object is read with GetSafeBox for boxes and groups alike, then type-checked. By
// name, every container is listed, and exactly one of the wanted type must carry that name.
TStep TCommandQuestions::ChooseDestination(TVlxClient& client, bool group, TContainerChoice& choice) {
    const TVlxObjectType wanted = group ? vlxSafeBoxGroup : vlxSafeBox;
    const QString kind = group ? QStringLiteral("Safe Box Group") : QStringLiteral("Safe Box");
    const auto failure = [&](const QString& what) {
        const QString message = client.ErrorMsg();
        ShowError(message.isEmpty() ? what : what + QStringLiteral(": ") + message);
        return stStop;
    };
    std::unique_ptr<TVlxObject> found;
    if (FOptions.TargetId > 0) {
        found = client.GetSafeBox(FOptions.TargetId);
        if (!found)
            return failure(QStringLiteral("cannot read %1 %2").arg(kind).arg(FOptions.TargetId));
    } else {
        TVlxList all;
        if (!client.GetSafeBoxes(0, &all, true, false, false))
            return failure(QStringLiteral("cannot list the Safe Boxes"));
        // The loop runs backwards so that Extract(i) does not shift entries not yet visited. It
        // keeps going after a match so that a second match of the same name stops the run.
        for (int i = all.Count() - 1; i >= 0; --i) {
            if (all[i]->GetObjType() != wanted || all[i]->Name() != FOptions.TargetName)
                continue;
            if (found) {
                ShowError(QStringLiteral("more than one %1 is named %2: use --target-id")
                              .arg(kind, FOptions.TargetName));
                return stStop;
            }
            found = all.Extract(i);
        }
        if (!found) {
            ShowError(QStringLiteral("no %1 named %2").arg(kind, FOptions.TargetName));
            return stStop;
        }
    }
    // This check catches an id that names an object of the wrong kind.
    const auto* box = dynamic_cast<const TVlxSafeBox*>(found.get());
    if (!box || found->GetObjType() != wanted) {
        ShowError(QStringLiteral("%1 is not a %2").arg(FOptions.TargetId).arg(kind));
        return stStop;
    }
    // Only a Safe Box gets a parent id; a group's choice carries 0.
    choice = {box->Name(), box->Id(), group ? 0 : box->ParentId()};
    return stNext;
}

bool TCommandQuestions::AcceptMissingTags(const QStringList&, bool) {
    // The report lists them; records that cannot carry them fail one by one.
    return true;
}

TStep TCommandQuestions::ChooseStamp(QString& stamp) {
    // When --stamp is unset, the stamp the engine proposed is left as it is.
    if (FOptions.Stamp)
        stamp = *FOptions.Stamp;
    return stNext;
}

TStep TCommandQuestions::Confirm(const TImportSummary&) {
    return stNext;
}

void TCommandQuestions::RunStarting(int count) {
    FTotal = count;
    FCurrent = 0;
}

// Only the call made before each record counts. The name is cut to 60 characters, and "\r\033[K"
// returns to the start of the line and clears it, so each record overwrites the last.
void TCommandQuestions::RecordStatus(const QString& name, bool before, int, int) {
    if (!before)
        return;
    ++FCurrent;
    if (FProgress)
        std::fprintf(stderr, "\r\033[K[%d/%d] %s", FCurrent, FTotal, name.left(60).toUtf8().constData());
}

// The progress line is ended with a newline so later output starts on a fresh line. This happens
// only if the line was drawn.
void TCommandQuestions::RunEnded() {
    if (FProgress && FCurrent > 0)
        std::fputs("\n", stderr);
}

bool TCommandQuestions::ConfirmRemoval(const QString&, int) {
    return FOptions.Yes;
}

bool TCommandQuestions::ConfirmEmptyContainers(const QString&, const QStringList&, bool) {
    return FOptions.RemoveEmpty;
}

bool TCommandQuestions::ConfirmPurge(int) {
    return FOptions.Purge;
}

void TCommandQuestions::ShowError(const QString& message) {
    // simplified() collapses newlines and runs of blanks, so the last error fits on one report
    // line.
    FLastError = message.simplified();
}

void TCommandQuestions::ShowInformation(const QString&) {
    // The report says how the run ended.
}

} // namespace ImportCommand
