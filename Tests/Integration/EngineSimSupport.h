#pragma once
// What the engine and vlx-import tests share: a vaultik-sim with an importing
// user, a signed-in client, the fixture database loaded as the program loads
// it, and the store read back as "group/box/name" paths.

#include "CommonImporter.h"
#include "CommonLoader.h"
#include "VLX.Clients.h"
#include "VaultikSim.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace enginetest {

// Users: "importer" (Safe Box manager) and "plain" (no manager role), both with
// password "pw" and access code "1234". Tags "web" and "ops". Group "Team" with
// box "Existing" (both owned by importer), top-level box "Locked" without tag
// creation. Extra keys are merged in.
QByteArray SimConfig(const QJsonObject& extra = {});

QString FixturePath(const QString& name);

// Loads the fixture's KeePass XML: folders, all top-level folders, records,
// unique names and preview order.
std::unique_ptr<Import::TCommonLoader> LoadFixture(const QString& file = QStringLiteral("engine.xml"));
// The same for a KeePass XML file anywhere.
std::unique_ptr<Import::TCommonLoader> LoadXmlFile(const QString& path);

// Signs the client in to the sim with the certificate pinned; false when refused.
bool SignIn(VLX::TVlxClient& client, vlxtest::VaultikSim& sim,
            const QString& user = QStringLiteral("importer"));

struct TStoredRecord {
    QJsonObject Fields;
    QString Path; // "group/box/name"; group empty for a top-level box
};

// Live records by path, and the number of live records per path (duplicates show).
QMap<QString, TStoredRecord> StoredRecords(vlxtest::VaultikSim& sim);
QMap<QString, int> StoredPathCounts(vlxtest::VaultikSim& sim);
// The id of the live box or group of that name (first found), 0 when none.
int BoxId(vlxtest::VaultikSim& sim, const QString& name);

// The lines of a note as the server keeps it.
QStringList NoteLines(const QJsonObject& fields);

// Collects what an importer reports.
struct TEvents {
    QStringList Errors;    // "name|code|message"
    QStringList BoxErrors; // prefix + name + postfix
    int Unmarked = 0;
    void Attach(Import::TCommonImporter& importer);
};

// Signs in as "importer" and sends the loader's marked records into the Safe
// Box Group of that name, checking the tags first as a run does. The importer
// is given back for its counters; null when the sign-in or the run failed.
std::unique_ptr<Import::TCommonImporter> ImportIntoGroup(Import::TCommonLoader& loader, vlxtest::VaultikSim& sim,
                                                         const QString& group, const QString& stamp,
                                                         TEvents& events);

} // namespace enginetest
