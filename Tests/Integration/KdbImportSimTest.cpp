// A whole import of a KDB database into vaultik-sim with client-side encryption:
// texts far from any one code page, attachments and the certificate arrive whole.

#include "EngineSimSupport.h"

#include "Import.KeeDb.h"

#include <gtest/gtest.h>

using namespace Import;
using namespace enginetest;

TEST(KdbImportSimTest, EveryRecordArrivesWithItsTextsAndFiles) {
    vlxtest::VaultikSim sim(SimConfig(), true);
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    TKdbLoader loader(QStringLiteral(VLX_KEEPASS1_LIBRARY), QStringLiteral("fixture-Pässword"),
                      QStringLiteral(VLX_KDB_FIXTURES "/aes.kdb"));
    ASSERT_TRUE(loader.LoadTree() && loader.EnumEntries());
    loader.RootDir()->CreateUniqueSubdirNames();
    ASSERT_TRUE(loader.Load(nullptr));
    loader.AdjustRecords();
    loader.SortRecords();

    VLX::TVlxClient client;
    ASSERT_TRUE(SignIn(client, sim)) << client.ErrorMsg().toStdString();
    TCommonImporter importer(&loader);
    TEvents events;
    events.Attach(importer);
    importer.PrepareForImport(false, QStringLiteral("KDB stamp"));
    VLX::TTagList missing;
    bool mayCreate = client.SafeBoxManager();
    ASSERT_TRUE(importer.CheckFreeTags(&client, 0, 0, mayCreate, missing, nullptr));
    ASSERT_TRUE(importer.Run(imGenerateBoxes, &client)) << client.ErrorMsg().toStdString();
    EXPECT_EQ(importer.OK(), 7) << events.Errors.join('\n').toStdString();
    EXPECT_EQ(importer.Errors(), 0);

    const auto stored = StoredRecords(sim);
    EXPECT_EQ(stored.keys(), QStringList({"/Backup/Old", "/Bank/All bytes", "/Bank/Report",
                                          "/Bank/Server cert", "/Internet/Pošta-Žluťoučký kůň",
                                          "/Internet/Shops-Deep-Deep entry", "/Internet/Shops-Shop"}));
    const QJsonObject mail = stored.value("/Internet/Pošta-Žluťoučký kůň").Fields;
    EXPECT_EQ(mail["template"], "account");
    EXPECT_EQ(mail["loginName"], "kůň");
    EXPECT_EQ(mail["password"], "heslo-ěščř€");
    EXPECT_EQ(NoteLines(mail), QStringList({"Привет, мир", "KDB stamp", ""}));

    const QJsonObject cert = stored.value("/Bank/Server cert").Fields;
    EXPECT_EQ(cert["template"], "cert");
    EXPECT_EQ(cert["attributes"].toObject()["filePassword"], "cert-pw");
    EXPECT_EQ(QByteArray::fromBase64(cert["content"].toString().toLatin1()),
              "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QJsonObject bytes = stored.value("/Bank/All bytes").Fields;
    EXPECT_EQ(bytes["template"], "file");
    EXPECT_EQ(bytes["attributes"].toObject()["file"], "bytes.bin");
    EXPECT_EQ(QByteArray::fromBase64(bytes["content"].toString().toLatin1()), all);
}
