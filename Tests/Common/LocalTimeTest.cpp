#include "Oxa.LocalTime.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <ctime>

namespace {

// A zone with summer time, given as a rule so that no zone files are needed.
class CentralEuropeanZone : public ::testing::Test {
protected:
    void SetUp() override {
        FSaved = qgetenv("TZ");
        FHadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
        tzset();
    }
    void TearDown() override {
        if (FHadZone)
            qputenv("TZ", FSaved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray FSaved;
    bool FHadZone = false;
};

TEST_F(CentralEuropeanZone, LocalTimeKeepsTheMomentAndShowsTheLocalClock) {
    struct Case {
        const char* utc;
        int offsetSeconds;
        const char* localClock;
    };
    const Case cases[] = {
        {"2024-01-15T12:00:00.250Z", 3600, "2024-01-15T13:00:00.250"},
        {"2024-07-15T12:00:00Z", 7200, "2024-07-15T14:00:00.000"},
        // The last second of summer time and the first of winter time.
        {"2024-10-27T00:59:59Z", 7200, "2024-10-27T02:59:59.000"},
        {"2024-10-27T01:00:00Z", 3600, "2024-10-27T02:00:00.000"},
        // Moments before 1970 keep their fraction.
        {"1969-12-31T23:59:59.500Z", 3600, "1970-01-01T00:59:59.500"},
        {"0001-01-01T00:00:00Z", 3600, "0001-01-01T01:00:00.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utc);
        const QDateTime moment = QDateTime::fromString(QString::fromLatin1(c.utc), Qt::ISODateWithMs);
        ASSERT_TRUE(moment.isValid());
        const QDateTime local = Oxa::LocalTime(moment);
        EXPECT_EQ(local, moment);
        EXPECT_EQ(local.offsetFromUtc(), c.offsetSeconds);
        EXPECT_EQ(local.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"), QString::fromLatin1(c.localClock));
    }
}

TEST_F(CentralEuropeanZone, AnInvalidMomentStaysInvalid) {
    EXPECT_FALSE(Oxa::LocalTime(QDateTime()).isValid());
}

} // namespace
