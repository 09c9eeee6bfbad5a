// The demo's encrypted LastPass export, decrypted in memory and imported into
// vaultik-sim with client-side encryption, read back from the server's store.

#include "EngineSimSupport.h"

#include "Import.CSV.LastPassFiles.h"

#include <gtest/gtest.h>

using namespace Import;
using namespace enginetest;

TEST(LastPassSimTest, DemoExportArrives) {
    vlxtest::VaultikSim sim(SimConfig(), true);
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();

    TLastPassReader reader(QStringLiteral(VLX_DEMO_DIR "/demo-lastpass.csv"),
                           QStringLiteral("demo-lastpass"));
    TCommonLoader loader(reader.FileName());
    ASSERT_TRUE(reader.LoadTree(loader)) << reader.ErrorMessage().toStdString();
    loader.RootDir()->CreateUniqueSubdirNames();
    ASSERT_TRUE(reader.Load(loader)) << reader.ErrorMessage().toStdString();
    loader.AdjustRecords();
    loader.SortRecords();
    ASSERT_EQ(loader.Count(), 6);

    TEvents events;
    const auto importer =
        ImportIntoGroup(loader, sim, QStringLiteral("Team"), QStringLiteral("LastPass test stamp"), events);
    ASSERT_TRUE(importer);
    EXPECT_EQ(importer->OK(), 6);
    EXPECT_TRUE(events.Errors.isEmpty()) << events.Errors.join(u'\n').toStdString();

    const auto stored = StoredRecords(sim);
    EXPECT_EQ(stored.keys(),
              QStringList({"Team/Finance/Demo bank", "Team/Finance/Demo card",
                           "Team/LastPass Root Folder/Door code", "Team/LastPass Root Folder/Office Wi-Fi",
                           "Team/Web/Demo mail", "Team/Web/Demo shop"}));
    for (const TStoredRecord& record : stored)
        EXPECT_EQ(record.Fields["tags"].toArray(), QJsonArray({"LastPass"})) << record.Path.toStdString();

    const QJsonObject bank = stored.value(QStringLiteral("Team/Finance/Demo bank")).Fields;
    EXPECT_EQ(bank["template"].toString(), QStringLiteral("account-sec"));
    EXPECT_EQ(bank["password"].toString(), QStringLiteral("Bank-Demo-3"));
    EXPECT_EQ(bank["sec-note"].toString(),
              QStringLiteral("Client number: 1002003\r\nTOTP=JBSWY3DPEHPK3PXP\r\n"));
    EXPECT_EQ(bank["attributes"].toObject()["sec-loginName"].toString(), QStringLiteral("demo-client"));

    const QJsonObject card = stored.value(QStringLiteral("Team/Finance/Demo card")).Fields;
    EXPECT_EQ(card["description"].toString(), QStringLiteral("Credit Card"));
    EXPECT_EQ(NoteLines(card), QStringList({"Demo card, not a real one", "LastPass test stamp", ""}));
    EXPECT_TRUE(card["sec-note"].toString().contains(QLatin1String("Number:4111111111111111\r\n")));

    const QJsonObject mail = stored.value(QStringLiteral("Team/Web/Demo mail")).Fields;
    EXPECT_EQ(mail["template"].toString(), QStringLiteral("account"));
    EXPECT_EQ(mail["loginName"].toString(), QStringLiteral("demo@example.com"));
    EXPECT_EQ(mail["serverAddress"].toString(), QStringLiteral("https://mail.example.com"));
}
