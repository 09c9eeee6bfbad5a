#pragma once
// Running the two passes of a KeePass loader the way the main window does, and
// looking at what they produced.

#include "Import.KeeDb.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace KeePassTest {

inline QString KeePassFixture(const QString& name) {
    return QStringLiteral(VLX_KEEPASS_FIXTURES "/") + name;
}

inline QString KdbxFixture(const QString& name) {
    return QStringLiteral(VLX_KDBX_FIXTURES "/") + name;
}

// Collects the messages a loader shows.
struct TErrors {
    QStringList Messages;
    void Attach(Import::TCommonLoader& loader) {
        loader.OnError = [this](const QString& message) { Messages << message; };
    }
};

// Groups pass, then the entries pass limited to the named top-level folders
// (none named: all).
inline bool LoadBothPasses(Import::TCommonLoader& loader, const QStringList& allowed = {}) {
    if (!loader.LoadTree() || !loader.EnumEntries())
        return false;
    loader.RootDir()->CreateUniqueSubdirNames();
    loader.AddAllowedDirs(allowed);
    return loader.Load(nullptr);
}

inline QStringList TopFolderNames(const Import::TCommonLoader& loader) {
    QStringList names;
    for (int i = 0; i < loader.RootDir()->SubDirCount(); ++i)
        names << loader.RootDir()->SubDir(i)->PureName();
    return names;
}

inline Import::TKeePassImportedRecord* FindRecord(const Import::TCommonLoader& loader, const QString& title) {
    for (const auto& record : loader.ImportedRecords())
        if (record->Title() == title)
            return dynamic_cast<Import::TKeePassImportedRecord*>(record.get());
    return nullptr;
}

inline QString FolderPath(const Import::TImportedRecord& record) {
    return record.Parent() ? record.Parent()->FullPath(0, QStringLiteral("/")) : QString();
}

// A KeePass XML text written to a temporary file.
class TXmlFile {
public:
    explicit TXmlFile(const QByteArray& xml) {
        QFile file(Path());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(xml);
    }
    QString Path() const { return FDir.filePath(QStringLiteral("db.xml")); }

private:
    QTemporaryDir FDir;
};

// A KDBX 2.x/3.x file whose AES-KDF asks for the most rounds the reader allows: tens of
// seconds of work, after which the changed setting gives a wrong key.
inline QByteArray WithLongAesKdf(QByteArray file) {
    qsizetype at = 12;
    while (at + 3 <= file.size()) {
        const uint8_t id = uint8_t(file[at]);
        const qsizetype size = uint8_t(file[at + 1]) | uint8_t(file[at + 2]) << 8;
        at += 3;
        if (id == 6) { // TransformRounds
            for (int i = 0; i < 8; ++i)
                file[at + i] = char(uint64_t(1'000'000'000) >> (8 * i));
            break;
        }
        at += size;
    }
    return file;
}

} // namespace KeePassTest
