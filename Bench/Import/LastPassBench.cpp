// A 20,000-item LastPass export, encrypted with a pass phrase: decrypted in memory
// and read in both passes, then AdjustRecords and SortRecords, as the page runs
// them. PBKDF2 (100,100 iterations) is measured apart, and the same load is run
// with one iteration to show the rest alone.

#include "Import.CSV.LastPassFiles.h"
#include "VLX.OpenSslCrypto.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

using namespace Import;

namespace {

const QString PassPhrase = QStringLiteral("bench pass phrase");
constexpr int Items = 20000;

// Password items with and without notes and TOTP, and secure notes of three kinds,
// spread over 40 groupings, some of them paths.
QByteArray PlainExport() {
    QByteArray csv = "url,username,password,totp,extra,name,grouping,fav\n";
    for (int i = 0; i < Items; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray grouping = (i % 5 == 0 ? "Work\\Team " : "Group ") + QByteArray::number(i % 40);
        switch (i % 4) {
        case 0:
        case 1:
            csv += "https://site" + n + ".example.com/login,user" + n + "@example.com,Pw-" + n + "-x7!Qz," +
                   (i % 3 == 0 ? "JBSWY3DPEHPK3PXP" : "") + ",\"Notes:Account " + n +
                   "\nsecond line, with a comma\",Site " + n + "," + grouping + ",0\n";
            break;
        case 2:
            csv += "https://app" + n + ".example.com,login" + n + ",Secret-" + n + ",,Customer no: " + n +
                   ",App " + n + "," + grouping + ",1\n";
            break;
        default:
            csv += "http://sn,,,,\"NoteType:" + QByteArray(i % 8 == 3 ? "Credit Card" : "Server") +
                   "\nLanguage:en-US\nName:Item " + n + "\nNumber:4111111111" + n +
                   "\nSecurity Code:123\nExpiration Date:January,2030\nNotes:Kept \"\"safe\"\" " + n +
                   "\",Note " + n + "," + grouping + ",0\n";
            break;
        }
    }
    return csv;
}

// "!" + Base64 vector + "|" + Base64 AES-256-CBC cipher text.
QByteArray Encrypt(const QByteArray& plain, int iterations) {
    VLX::TOpenSSLCbcCrypto keys;
    keys.ComputeKey(PassPhrase, QString::fromLatin1(LastPassSalt), iterations);
    QByteArray iv(16, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), 16);
    QByteArray cipher(plain.size() + 16, '\0');
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  EVP_CIPHER_CTX_free);
    int written = 0, finished = 0;
    EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(keys.KeyBytes().constData()),
                       reinterpret_cast<const unsigned char*>(iv.constData()));
    EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(cipher.data()), &written,
                      reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size()));
    EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(cipher.data()) + written, &finished);
    cipher.truncate(written + finished);
    return '!' + iv.toBase64() + '|' + cipher.toBase64();
}

class TBenchExport {
public:
    explicit TBenchExport(int iterations) {
        const QByteArray plain = PlainExport();
        FPlainSize = plain.size();
        QFile file(Path());
        file.open(QIODevice::WriteOnly);
        file.write(Encrypt(plain, iterations));
    }
    qsizetype PlainSize() const { return FPlainSize; }
    QString Path() const { return FDir.filePath(QStringLiteral("lastpass-bench.csv")); }

private:
    QTemporaryDir FDir;
    qsizetype FPlainSize = 0;
};

void LoadEncrypted(benchmark::State& state, int iterations) {
    const TBenchExport file(iterations);
    int records = 0;
    for (auto _ : state) {
        TLastPassReader reader(file.Path(), PassPhrase, iterations);
        TCommonLoader loader(file.Path());
        if (!reader.LoadTree(loader) || !reader.Load(loader)) {
            state.SkipWithError(reader.ErrorMessage().toStdString().c_str());
            return;
        }
        loader.AdjustRecords();
        loader.SortRecords();
        records = loader.Count();
    }
    state.counters["records"] = records;
    state.counters["plain_bytes"] = double(file.PlainSize());
}

void BM_LastPassPbkdf2(benchmark::State& state) {
    VLX::TOpenSSLCbcCrypto crypto;
    for (auto _ : state)
        benchmark::DoNotOptimize(crypto.ComputeKey(PassPhrase, QString::fromLatin1(LastPassSalt), 100100));
}

void BM_LastPassLoadEncrypted(benchmark::State& state) {
    LoadEncrypted(state, 100100);
}

void BM_LastPassLoadEncryptedWithoutPbkdf2(benchmark::State& state) {
    LoadEncrypted(state, 1);
}

} // namespace

BENCHMARK(BM_LastPassPbkdf2)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_LastPassLoadEncrypted)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_LastPassLoadEncryptedWithoutPbkdf2)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK_MAIN();
