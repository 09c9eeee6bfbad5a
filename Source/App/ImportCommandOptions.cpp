/*
 * Turns vlx-import's argument list into a TOptions and rejects combinations that cannot run.
 * ParseCommandLine builds two tables, one of valued options whose handlers store and check a value
 * and one of flags that only set a field. It then walks the arguments once, taking the single bare
 * argument as the source file. After the walk it settles the source kind and hands the filled
 * options to Validate. Validate passes removal and stamp-listing commands to ValidateRemoval and
 * applies the import rules to everything else. HelpText prints the usage, with the registered
 * source ids filled in.
 */
#include "ImportCommandOptions.h"

#include "Import.Session.h"

#include <functional>
#include <map>

namespace ImportCommand {

using namespace Import;

namespace {

// Maps each --method spelling to its import method. The map is built once on first use, and the
// --method handler refuses any spelling that is not a key here.
const std::map<QString, TImportMethod>& MethodNames() {
    static const std::map<QString, TImportMethod> Names = {
        {QStringLiteral("specify-group"), imSpecifyGroup},
        {QStringLiteral("generate-boxes"), imGenerateBoxes},
        {QStringLiteral("specify-box"), imSpecifyBox},
        {QStringLiteral("generate-groups"), imGenerateGroups},
    };
    return Names;
}

// "kdbx|xml|...": the registered ids.
QString SourceIds() {
    // The ids are joined in the order SourceKinds returns them, for the --source line of the help.
    QStringList ids;
    for (const TSourceKind& kind : SourceKinds())
        ids << kind.Id;
    return ids.join(u'|');
}

// Accepts a SHA-256 fingerprint as 64 hex digits, with colons anywhere. The two length checks
// alone would let through text whose non-hex characters fromHex skips. Comparing toHex of the
// result with the text, case-insensitively, rejects any such character.
bool ParseFingerprint(QString text, QByteArray& digest) {
    text.remove(u':');
    digest = QByteArray::fromHex(text.toLatin1());
    return text.size() == 64 && digest.size() == 32 &&
           digest.toHex().compare(text.toLatin1(), Qt::CaseInsensitive) == 0;
}

// The checks of a removal or a stamp listing, which read no source file.
bool ValidateRemoval(const TOptions& options, QString& error) {
    // Stores the reason and yields false, so each check below is a single return.
    const auto fail = [&error](const QString& reason) {
        error = reason;
        return false;
    };
    // Each check stops at the first broken rule, so only one reason is reported.
    if (options.RemoveStamp && options.ListStamps)
        return fail(QStringLiteral("--remove-stamp and --list-stamps exclude each other"));
    // A removal or a stamp listing works on the server's records and reads no source file.
    if (!options.SourceFile.isEmpty())
        return fail(QStringLiteral("a source file does not go with --remove-stamp or --list-stamps"));
    // The --remove-stamp handler trims its value, so a stamp of only blanks arrives here empty and
    // is refused.
    if (options.RemoveStamp && options.RemoveStamp->isEmpty())
        return fail(QStringLiteral("--remove-stamp needs the Import Stamp"));
    // These are the import-only options. --dry-run is allowed here because it turns --remove-stamp
    // into a listing.
    if (options.List || options.Method || options.Resume || options.Stamp)
        return fail(QStringLiteral("--list, --method, --resume and --stamp do not go with a removal"));
    // Unlike an import, a removal has no single-sign-on alternative: a server, a user and a
    // password source are all required.
    if (options.Server.isEmpty() || options.User.isEmpty())
        return fail(QStringLiteral("--server and --user are needed"));
    if (options.Password.Kind == TSecretSource::None)
        return fail(QStringLiteral("--password-stdin or --password-env is needed"));
    // Deleting needs an explicit --yes, and --dry-run is the listing alternative. --list-stamps
    // deletes nothing and needs neither.
    if (options.RemoveStamp && !options.DryRun && !options.Yes)
        return fail(QStringLiteral("--remove-stamp deletes only with --yes (--dry-run lists what would go)"));
    return true;
}

// Checks that hold between options once all are read.
bool Validate(TOptions& options, QString& error) {
    // A removal or stamp listing is checked only by ValidateRemoval. None of the import rules
    // below apply to it.
    if (options.Removes())
        return ValidateRemoval(options, error);
    // These three are removal options, so they are refused on an import command.
    if (options.Yes || options.RemoveEmpty || options.Purge) {
        error = QStringLiteral("--yes, --remove-empty and --purge go with --remove-stamp only");
        return false;
    }
    // This check must come before the source kind is used below, because an import needs a file to
    // read.
    if (options.SourceFile.isEmpty()) {
        error = QStringLiteral("no source file given");
        return false;
    }
    if (options.List && options.DryRun) {
        error = QStringLiteral("--list and --dry-run exclude each other");
        return false;
    }
    // ParseCommandLine sets Source before calling Validate, taking --source, then the file's
    // extension, then the kdbx kind.
    const TSourceKind& source = *options.Source;
    // A key file is accepted only by kinds that declare snKeyFile.
    if (!options.KeyFile.isEmpty() && !source.Has(snKeyFile)) {
        error = QStringLiteral("--key-file does not apply to %1 sources").arg(source.Caption);
        return false;
    }
    // The CSV-only options are tied to kinds that declare snFieldMap.
    if (!source.Has(snFieldMap) &&
        (!options.MapFile.isEmpty() || !options.ExtraTags.isEmpty() || options.SecretAccounts)) {
        error = QStringLiteral("--map, --extra-tags and --secret-accounts apply to CSV sources only");
        return false;
    }
    // A kind with a master password needs a password from stdin or the environment, or a key file.
    // A key file alone is enough.
    if (source.Has(snMasterPassword) && options.SourcePassword.Kind == TSecretSource::None &&
        options.KeyFile.isEmpty()) {
        error =
            QStringLiteral("a %1 source needs --source-password-stdin, --source-password-env or --key-file")
                .arg(source.Caption);
        return false;
    }
    // A resume has to name the run it continues. The stamp was trimmed on reading, so a stamp of
    // only blanks counts as missing.
    if (options.Resume && (!options.Stamp || options.Stamp->trimmed().isEmpty())) {
        error = QStringLiteral("--resume needs the --stamp of the run to resume");
        return false;
    }
    // These are the two methods that import into an existing container and so need a target.
    const bool specifies =
        options.Method && (*options.Method == imSpecifyGroup || *options.Method == imSpecifyBox);
    // Only a command that sends (neither --list nor --dry-run) needs a method, a server and a way
    // to sign in.
    if (options.Sends()) {
        if (!options.Method) {
            error = QStringLiteral("no --method given");
            return false;
        }
        // With single sign-on a password is optional, but one given needs its user.
        const bool password = options.Password.Kind != TSecretSource::None;
        // Three cases: --sso alone needs only --server; --sso with --password-env still needs
        // --user; without --sso, --user is always needed.
        if (options.Server.isEmpty() || (options.User.isEmpty() && (!options.Sso || password))) {
            error = QStringLiteral("--server and --user are needed to import");
            return false;
        }
        // Without --sso, a password source is the only way to sign in.
        if (!password && !options.Sso) {
            error = QStringLiteral("--password-stdin, --password-env or --sso is needed to import");
            return false;
        }
        // The target may be given by name or by a positive id. The --target-id handler already
        // refuses an id of 0 or less.
        if (specifies && options.TargetName.isEmpty() && options.TargetId <= 0) {
            error = QStringLiteral("--method %1 needs --target or --target-id")
                        .arg(*options.Method == imSpecifyGroup ? QStringLiteral("specify-group")
                                                               : QStringLiteral("specify-box"));
            return false;
        }
    } else if (options.DryRun && !options.Method) {
        error = QStringLiteral("--dry-run needs a --method");
        return false;
    }
    // This check applies to every import command, including --list and --dry-run, so a stray
    // --target is never silently ignored.
    if (!specifies && (!options.TargetName.isEmpty() || options.TargetId > 0)) {
        error = QStringLiteral("--target and --target-id apply to specify-group and specify-box only");
        return false;
    }
    return true;
}

} // namespace

// Options come as --name=value or --name value. Later occurrences overwrite earlier ones, except
// --folder, which collects them. A flag written with '=' is looked up among the valued options
// instead, so "--yes=1" fails as an unknown option.
bool ParseCommandLine(const QStringList& arguments, TOptions& options, QString& error) {
    using TValueHandler = std::function<bool(const QString& value)>;
    using TFlagHandler = std::function<void()>;
    // Builds a handler that stores only the variable's name, with kind Environment. An empty name
    // still sets the kind but fails the option.
    const auto secretFromEnv = [&](TSecretSource& source) {
        return [&source](const QString& value) {
            source = {TSecretSource::Environment, value};
            return !value.isEmpty();
        };
    };
    // Builds a handler that stores any value, including an empty one.
    const auto text = [](QString& target) {
        return [&target](const QString& value) {
            target = value;
            return true;
        };
    };
    // --source is set through this local. Null means the kind comes from the file name once all
    // arguments are read, so --source may appear before or after the file.
    const TSourceKind* sourceKind = nullptr;
    std::map<QString, TValueHandler> valued = {
        {QStringLiteral("--source"),
         [&](const QString& value) {
             // An id that is not registered gives null, which reports a bad value for --source.
             sourceKind = FindSourceKind(value);
             return sourceKind != nullptr;
         }},
        {QStringLiteral("--key-file"), text(options.KeyFile)},
        {QStringLiteral("--map"), text(options.MapFile)},
        {QStringLiteral("--extra-tags"), text(options.ExtraTags)},
        {QStringLiteral("--iterations"),
         [&](const QString& value) {
             // The value must parse and be positive. "0" is refused here even though 0 in TOptions
             // means the kind's default.
             bool ok = false;
             options.Iterations = value.toInt(&ok);
             return ok && options.Iterations > 0;
         }},
        {QStringLiteral("--connections"),
         [&](const QString& value) {
             // Connections must lie between 1 and MaxConnections. For example, "0" or a value
             // above the limit is a bad value.
             bool ok = false;
             options.Connections = value.toInt(&ok);
             return ok && options.Connections >= 1 && options.Connections <= TImportSettings::MaxConnections;
         }},
        {QStringLiteral("--source-password-env"), secretFromEnv(options.SourcePassword)},
        {QStringLiteral("--server"), text(options.Server)},
        {QStringLiteral("--domain"), text(options.Domain)},
        {QStringLiteral("--user"), text(options.User)},
        {QStringLiteral("--password-env"), secretFromEnv(options.Password)},
        {QStringLiteral("--access-code-env"), secretFromEnv(options.AccessCode)},
        {QStringLiteral("--totp"), text(options.Totp)},
        {QStringLiteral("--method"),
         [&](const QString& value) {
             // Only the four spellings from MethodNames are accepted, and the match is
             // case-sensitive.
             const auto it = MethodNames().find(value);
             if (it == MethodNames().end())
                 return false;
             options.Method = it->second;
             return true;
         }},
        {QStringLiteral("--target"), text(options.TargetName)},
        {QStringLiteral("--target-id"),
         [&](const QString& value) {
             bool ok = false;
             // Ids of 0 or less are refused, because Validate treats 0 as "no id given".
             options.TargetId = value.toInt(&ok);
             return ok && options.TargetId > 0;
         }},
        {QStringLiteral("--stamp"),
         [&](const QString& value) {
             // The stamp is stored trimmed. An empty result is kept on purpose, since an empty
             // stamp means no stamp is written.
             options.Stamp = value.trimmed();
             return true;
         }},
        {QStringLiteral("--folder"),
         [&](const QString& value) {
             // --folder can be repeated, and each value is appended in the order given.
             options.Folders << value;
             return true;
         }},
        {QStringLiteral("--trust-fingerprint"),
         [&](const QString& value) { return ParseFingerprint(value, options.TrustFingerprint); }},
        {QStringLiteral("--ca-file"), text(options.CaFile)},
        {QStringLiteral("--remove-stamp"),
         [&](const QString& value) {
             // The stamp is stored trimmed. An empty result is refused later by ValidateRemoval.
             options.RemoveStamp = value.trimmed();
             return true;
         }},
        {QStringLiteral("--report"),
         [&](const QString& value) {
             // Only the exact lowercase words "text" and "json" are accepted.
             if (value == QLatin1String("text"))
                 options.Report = rfText;
             else if (value == QLatin1String("json"))
                 options.Report = rfJson;
             else
                 return false;
             return true;
         }},
    };
    // Each kind that reads through a library of its own names it with an option.
    for (const TSourceKind& kind : SourceKinds())
        if (!kind.LibraryOption.isEmpty())
            valued[QStringLiteral("--") + kind.LibraryOption] = [&options,
                                                                 id = kind.Id](const QString& value) {
                // Each library path is keyed by the kind's id, captured by value because the loop
                // variable changes. A kind whose LibraryOption is "kdbx-library" thus gains
                // --kdbx-library.
                options.Libraries[id] = value;
                return true;
            };
    // Flags take no value. A flag given twice simply sets the same field again.
    const std::map<QString, TFlagHandler> flags = {
        {QStringLiteral("--help"), [&] { options.Help = true; }},
        {QStringLiteral("-h"), [&] { options.Help = true; }},
        {QStringLiteral("--source-password-stdin"),
         [&] {
             // A secret from stdin has no variable. Per the help text, stdin secrets are read one
             // per line: source password, password, access code.
             options.SourcePassword = {TSecretSource::Stdin, {}};
         }},
        {QStringLiteral("--password-stdin"),
         [&] {
             options.Password = {TSecretSource::Stdin, {}};
         }},
        {QStringLiteral("--access-code-stdin"),
         [&] {
             options.AccessCode = {TSecretSource::Stdin, {}};
         }},
        {QStringLiteral("--secret-accounts"), [&] { options.SecretAccounts = true; }},
        {QStringLiteral("--allow-http"), [&] { options.AllowHttp = true; }},
        {QStringLiteral("--sso"), [&] { options.Sso = true; }},
        {QStringLiteral("--update"), [&] { options.Update = true; }},
        {QStringLiteral("--dry-run"), [&] { options.DryRun = true; }},
        {QStringLiteral("--list"), [&] { options.List = true; }},
        {QStringLiteral("--show-secrets"), [&] { options.ShowSecrets = true; }},
        {QStringLiteral("--resume"), [&] { options.Resume = true; }},
        {QStringLiteral("--list-stamps"), [&] { options.ListStamps = true; }},
        {QStringLiteral("--yes"), [&] { options.Yes = true; }},
        {QStringLiteral("--remove-empty"), [&] { options.RemoveEmpty = true; }},
        {QStringLiteral("--purge"), [&] { options.Purge = true; }},
    };

    // The index advances inside the loop when a valued option takes the next argument as its
    // value.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A bare argument, or a lone "-", is the source file. A second one is refused rather than
        // replacing the first.
        if (!argument.startsWith(u'-') || argument == QLatin1String("-")) {
            if (!options.SourceFile.isEmpty()) {
                error = QStringLiteral("more than one source file given: %1").arg(argument);
                return false;
            }
            options.SourceFile = argument;
            continue;
        }
        // The argument is split at the first '=', so "--stamp=a=b" gives the value "a=b".
        const qsizetype equals = argument.indexOf(u'=');
        const QString name = equals < 0 ? argument : argument.left(equals);
        // A name found among the flags is used as a flag only when no '=' was written.
        if (const auto flag = flags.find(name); flag != flags.end() && equals < 0) {
            flag->second();
            continue;
        }
        const auto handler = valued.find(name);
        if (handler == valued.end()) {
            error = QStringLiteral("unknown option %1").arg(name);
            return false;
        }
        QString value;
        if (equals >= 0) {
            value = argument.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken as the value even when it starts with '-', so "--stamp
            // --yes" sets the stamp to "--yes".
            value = arguments[++i];
        } else {
            error = QStringLiteral("%1 needs a value").arg(name);
            return false;
        }
        // A handler may already have written a partial value into options before refusing. The
        // caller gets only the error.
        if (!handler->second(value)) {
            error = QStringLiteral("bad value for %1: %2").arg(name, value);
            return false;
        }
    }
    // --help returns before the source kind is settled and before validation, so help works with
    // any other arguments.
    if (options.Help)
        return true;
    // A file of no registered extension is read as KDBX.
    options.Source = sourceKind ? sourceKind : SourceKindOfFile(options.SourceFile);
    // A file with no registered extension, or no file at all, falls back to the kdbx kind.
    if (!options.Source)
        options.Source = FindSourceKind(QStringLiteral("kdbx"));
    return Validate(options, error);
}

// The %1 placeholder receives SourceIds, so the --source line lists exactly the registered ids.
QString HelpText() {
    return QString::fromLatin1(R"(Usage: vlx-import [options] SOURCE-FILE
       vlx-import --remove-stamp TEXT [--dry-run | --yes [--remove-empty] [--purge]] [options]
       vlx-import --list-stamps [options]

Imports the records of another password manager's database or export into a Vaultik
server, the same way as the VlxImporter program does.

Source:
  --source %1
                               kind of SOURCE-FILE (default: by its extension, else kdbx)
  --source-password-stdin      read the source's password from standard input: the master
                               password of a KDBX or KDB database, the pass phrase of an
                               encrypted LastPass export, the password of an iVLX archive
  --source-password-env VAR    read the source's password from environment variable VAR
  --key-file FILE              KDBX or KDB key file (with or without a master password)
  --kdbx-library PATH          libkdbx.so to use (default: next to this program, then the
                               install folder)
  --keepass1-library PATH      libkeepass1.so to use (default as for libkdbx.so)
  --iterations N               key derivation rounds of an encrypted LastPass export
                               (default: 100100)
  --map FILE                   CSV field map, as the Field Map window saves it (default: the
                               ready-made map whose header row the file begins with)
  --extra-tags TEXT            CSV: tags added to every record
  --secret-accounts            CSV: notes go to secret notes (secret accounts)
  --folder NAME                import only this top-level folder (repeatable; default: all)

Server and sign-in:
  --server URL                 address of the Vaultik server
  --domain NAME                the user's domain (default: SYSTEM)
  --user NAME                  user name
  --password-stdin             read the password from standard input
  --password-env VAR           read the password from environment variable VAR
  --access-code-stdin          read the access code from standard input
  --access-code-env VAR        read the access code from environment variable VAR
  --totp CODE                  second-factor code, when the server asks for one
  --sso                        sign in with the certificate of the Sentiq SSO client when it
                               reports an authenticated user (its library is named by "api"
                               in [Sentiq SSO Client] of ~/.config/oxa/sentiq-sso-client.conf
                               or /etc/oxa/sentiq-sso-client.conf); --user and a password
                               are then needed only to sign in when it does not
  --trust-fingerprint HEX      accept the server certificate with this SHA-256 fingerprint
                               (64 hex digits, colons allowed), even when no CA vouches for it
  --ca-file FILE               also trust the CA certificates in this PEM file
  --allow-http                 accept a plain http:// server address: the password, access
                               code and records then travel unencrypted (an address without
                               a scheme means https://)

  Secrets are never taken from arguments. Those read from standard input come one per
  line in this order: source password, password, access code. They are not echoed
  on a terminal, never printed, and wiped after use; a variable read is wiped too.

Import:
  --method METHOD              specify-group   into an existing Safe Box Group (--target)
                               generate-boxes  a Safe Box per top-level folder
                               specify-box     into an existing Safe Box (--target)
                               generate-groups a Safe Box Group per top-level folder and a
                                               Safe Box per folder below it
  --target NAME                the Safe Box or Safe Box Group, by name
  --target-id ID               the Safe Box or Safe Box Group, by id
  --update                     update an existing account of the same name instead of
                               counting it as an error
  --stamp TEXT                 the Import Stamp written into every record's notes (default:
                               "Importer 5.12: Imported " and the date); an empty TEXT
                               writes none
  --resume                     continue the run made with --stamp TEXT: records that arrived
                               with that stamp are not sent again
  --connections N              send records over N connections at once (1 to 16, default 4);
                               1 sends one after the other

Without sending:
  --dry-run                    print the planned tree of Safe Box Groups, Safe Boxes and
                               records, and send nothing
  --list                       print one JSON object per record in preview order: row, kind,
                               name, path, group, box, marked, and object (the body the
                               server would get); needs no server
  --show-secrets               with --list, show password values instead of "***"

Removing an import (server and sign-in options as above, no source file):
  --list-stamps                list the Import Stamps found in the notes of the records
  --remove-stamp TEXT          the records whose notes hold TEXT as a line of its own
                               (a longer stamp beginning with TEXT does not count)
  --dry-run                    with --remove-stamp: list the records, then the Safe Boxes
                               and Safe Box Groups that would be left empty; delete nothing
  --yes                        delete the records (nothing is deleted without it)
  --remove-empty               also delete the Safe Boxes, then the Safe Box Groups, that the
                               removal left empty (each looked at again just before)
  --purge                      purge what this removal deleted from the recycle bin (a box
                               also holding other deleted items stays there)

Report:
  --report text|json           report format (default: text): counts, the stamp and one line
                               per failure

  -h, --help                   show this help

Exit status: 0 when every record arrived (a removal: when everything chosen was
deleted and purged), 1 when the import or removal failed or left records behind, 2 for
a bad command line.
)")
        .arg(SourceIds());
}

} // namespace ImportCommand
