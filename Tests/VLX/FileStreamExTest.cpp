// The local file stream: access, create, write-through and keeping times.

#include "VLX.FileStreamEx.h"

#include "VLX.Classes.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace VLX;

namespace {

class FileStreamEx : public testing::Test {
protected:
    QString PathOf(const char* name) const { return FDir.filePath(name); }
    QTemporaryDir FDir;
};

TEST_F(FileStreamEx, CreateWriteAndReadBack) {
    const QString path = PathOf("new.bin");
    {
        TFileStreamEx stream(path, fmCreate | fmWriteThrough);
        EXPECT_EQ(stream.FileName(), path);
        EXPECT_TRUE(stream.Remote());
        EXPECT_EQ(stream.BytesPerSector(), 512);
        EXPECT_EQ(stream.write("abc"), 3);
    }
    {
        TFileStreamEx stream(path, fmCreate);
        EXPECT_FALSE(stream.Remote());
        EXPECT_EQ(stream.size(), 0) << "create truncates";
        stream.write("xy");
    }
    TFileStreamEx reader(path, fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(reader.readAll(), "xy");
    EXPECT_EQ(reader.write("z"), -1) << "opened for reading only";
}

TEST_F(FileStreamEx, FailuresRaiseWithTheName) {
    const struct {
        QString Path;
        std::uint32_t Mode;
        QString Message;
    } cases[] = {
        {PathOf("missing.bin"), fmOpenRead, "Cannot open file " + PathOf("missing.bin")},
        {PathOf("no/dir.bin"), fmCreate, "Cannot create file " + PathOf("no/dir.bin")},
    };
    for (const auto& c : cases) {
        try {
            TFileStreamEx stream(c.Path, c.Mode);
            ADD_FAILURE() << "opened " << c.Path.toStdString();
        } catch (const EVlxError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

TEST_F(FileStreamEx, KeepTimesLeavesModificationTimeUnchanged) {
    const QString path = PathOf("kept.bin");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), past, 0), 0);
    {
        TFileStreamEx stream(path, fmOpenReadWrite | fmKeepTimes);
        stream.seek(3);
        stream.write("new");
    }
    QFile check(path);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "oldnew");
    EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), 1000000000);

    {
        TFileStreamEx stream(path, fmOpenReadWrite);
        stream.write("x");
    }
    EXPECT_GT(QFileInfo(path).lastModified().toSecsSinceEpoch(), 1000000000) << "without the bit times move";
}

} // namespace
