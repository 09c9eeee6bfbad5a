// A whole 1PUX import against vaultik-sim with client-side encryption: the
// sample export's vaults become boxes in a group, every item arrives, and card
// data and file contents land in their own fields.

#include "EngineSimSupport.h"

#include "Import.OnePassword.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace Import;
using namespace enginetest;

TEST(OnePuxSimTest, EveryItemOfTheSampleArrives) {
    vlxtest::VaultikSim sim(SimConfig(), true);
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();

    T1PUXLoader loader(QStringLiteral(VLX_ONEPUX_FIXTURES "/sample.1pux"));
    QStringList messages;
    loader.OnError = [&](const QString& message) { messages << message; };
    ASSERT_TRUE(LoadOnePassword(loader, {}, true));
    loader.RootDir()->CreateUniqueSubdirNames();
    loader.Clear();
    ASSERT_TRUE(LoadOnePassword(loader, {}, false));
    loader.AdjustRecords();
    loader.SortRecords();
    ASSERT_EQ(loader.Count(), 14);

    TEvents events;
    const auto importer =
        ImportIntoGroup(loader, sim, QStringLiteral("Team"), QStringLiteral("1PUX stamp"), events);
    ASSERT_TRUE(importer);

    EXPECT_EQ(importer->OK(), 14);
    EXPECT_EQ(importer->Errors(), 0) << events.Errors.join(u'\n').toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    const auto stored = StoredRecords(sim);
    const QString shared1 = QStringLiteral("Team/Shared (6B3770626D6334786772683270746E6B)/");
    const QString shared2 = QStringLiteral("Team/Shared (7471336870726B787364356F666D6372)/");
    QStringList expected = {"Team/Private/69303800000000000000000000000000",
                            shared2 + "Chat",
                            "Team/Private/Deploy key",
                            "Team/Private/Jane identity",
                            "Team/Private/Mail",
                            "Team/Private/Mystery",
                            "Team/Private/Passport scan",
                            "Team/Private/Router admin",
                            "Team/Private/Shop (73686F702D6F6E650000000000000000)",
                            "Team/Private/Shop (73686F702D74776F0000000000000000)",
                            "Team/Private/Visa",
                            "Team/Private/VPN cert[1]",
                            "Team/Private/VPN cert[2]",
                            shared1 + "Wiki"};
    expected.sort();
    EXPECT_EQ(stored.keys(), expected);

    const QJsonObject card = stored.value(QStringLiteral("Team/Private/Visa")).Fields;
    EXPECT_EQ(card["template"].toString(), QStringLiteral("ccard"));
    const QJsonObject cardAttributes = card["attributes"].toObject();
    EXPECT_EQ(cardAttributes["number"].toString(), QStringLiteral("4111111111111111"));
    EXPECT_EQ(cardAttributes["pin"].toString(), QStringLiteral("9876"));
    EXPECT_TRUE(card["sec-note"].toString().contains(QStringLiteral("cardholder name=Jane Doe")));
    EXPECT_FALSE(card["sec-note"].toString().contains(QStringLiteral("4111")));

    const QJsonObject mail = stored.value(QStringLiteral("Team/Private/Mail")).Fields;
    EXPECT_EQ(mail["password"].toString(), QStringLiteral("pw-main"));
    EXPECT_EQ(NoteLines(mail).at(1), QStringLiteral("C:\\new folder\\notes.txt"));

    const QJsonObject scan = stored.value(QStringLiteral("Team/Private/Passport scan")).Fields;
    EXPECT_EQ(scan["template"].toString(), QStringLiteral("file"));
    EXPECT_EQ(scan["content"].toString(), QStringLiteral("UERGLUNPTlRFTlQ="));
    const QJsonObject cert = stored.value(QStringLiteral("Team/Private/VPN cert[1]")).Fields;
    EXPECT_EQ(cert["template"].toString(), QStringLiteral("cert"));
    EXPECT_EQ(cert["attributes"].toObject()["filePassword"].toString(), QStringLiteral("p12-pw"));
}
