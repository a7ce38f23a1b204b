// Field encryption beside raw OpenSSL AES-256-GCM, and JSON coding of many tasks.
#include "VelCore/Crypto/CryptoUtils.h"
#include "VelCore/Models/TaskDo.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// The raw benchmarks use this string as UTF-8 bytes and the CryptoUtils ones as it is, so both
// sides of each ratio start from the same code.
const QString code = QStringLiteral("8fK2-recovery-code-of-a-user-xY7q");

// The letter takes one byte in UTF-8, so textOf(200).toUtf8() is exactly 200 bytes and a
// benchmark's argument is also its plaintext size.
QString textOf(int bytes)
{
    return QString(bytes, u'a');
}

// Everything follows from i, so each run builds the same tasks. Task 15 is done and repeats
// weekly; task 1 is neither done nor repeating and has no recurrence.
TaskDo makeTask(int i)
{
    // The id pads i to twelve digits, so 42 ends in 000000000042: ids stay distinct and equally
    // long.
    return TaskDo(TaskDo::Arguments{
        .coins = 5,
        .creationDate = Date(780000000.0 + i * 0.001),
        .deadline = Date(790000000.123456 + i),
        .done = i % 3 == 0,
        .endDate = Date(785000000.5 + i),
        .id = QStringLiteral("3F2504E0-4F89-11D3-9A0C-%1").arg(i, 12, 10, QLatin1Char('0')),
        .index = i,
        .isRepeating = i % 5 == 0,
        .notes = textOf(200),
        .priority = i % 4,
        .projectID = QStringLiteral("inbox"),
        .recurrence = i % 5 == 0 ? std::optional<Recurrence>(Recurrence(RecurrenceType::weekly, 1, {"Monday"})) : std::nullopt,
        .sectionID = QStringLiteral("inbox"),
        .startDate = Date(784000000.25 + i),
        .title = textOf(40),
    });
}

// What one field costs with OpenSSL alone: key digest, nonce, seal, tag.
void rawSeal(const QByteArray& plain, const QByteArray& codeBytes, QByteArray& out)
{
    // SHA-256 yields 32 bytes, just what AES-256 takes as a key. The digest is made anew on each
    // call, so its cost is part of each field's figure.
    unsigned char key[32];
    unsigned int keyLength = 0;
    EVP_Digest(codeBytes.constData(), size_t(codeBytes.size()), key, &keyLength, EVP_sha256(), nullptr);
    // The layout is nonce (12), ciphertext, tag (16). GCM adds no padding, so 40 bytes of text
    // become 68. rawOpen depends on these offsets.
    out.resize(12 + plain.size() + 16);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    RAND_bytes(o, 12);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, m = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, o);
    EVP_EncryptUpdate(ctx, o + 12, &n, reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size()));
    // In GCM this writes no further bytes but completes the tag, so it must come before the tag is
    // read.
    EVP_EncryptFinal_ex(ctx, o + 12 + n, &m);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, o + 12 + plain.size());
    EVP_CIPHER_CTX_free(ctx);
}

// Expects what rawSeal wrote, hence at least 28 bytes. It returns false when the tag does not
// match, and by then plain has already been filled with the unverified text.
bool rawOpen(const QByteArray& sealed, const QByteArray& codeBytes, QByteArray& plain)
{
    unsigned char key[32];
    unsigned int keyLength = 0;
    EVP_Digest(codeBytes.constData(), size_t(codeBytes.size()), key, &keyLength, EVP_sha256(), nullptr);
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
    const int length = int(sealed.size()) - 28;
    plain.resize(length);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, m = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, in);
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &n, in + 12, length);
    // The expected tag must be set before the final call, which compares it. The cast is there
    // because the control call takes a non-const pointer for reading and setting alike.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<unsigned char*>(in + 12 + length));
    const bool ok = EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + n, &m) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

void BM_RawSealField(benchmark::State& state)
{
    // Conversion to UTF-8 stays outside the loop, and out keeps its size after the first pass, so
    // later passes need not grow it.
    const QByteArray plain = textOf(int(state.range(0))).toUtf8();
    const QByteArray codeBytes = code.toUtf8();
    QByteArray out;
    for (auto _ : state) {
        rawSeal(plain, codeBytes, out);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_RawOpenField(benchmark::State& state)
{
    const QByteArray codeBytes = code.toUtf8();
    QByteArray sealed;
    // Sealed once before timing; each pass opens the same bytes.
    rawSeal(textOf(int(state.range(0))).toUtf8(), codeBytes, sealed);
    QByteArray plain;
    for (auto _ : state)
        benchmark::DoNotOptimize(rawOpen(sealed, codeBytes, plain));
}

void BM_EncryptField(benchmark::State& state)
{
    // The text goes in as a QString, so any conversion encryptData makes is timed, unlike in
    // BM_RawSealField.
    const QString text = textOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CryptoUtils::encryptData(text, code));
}

void BM_DecryptField(benchmark::State& state)
{
    const QString encrypted = CryptoUtils::encryptData(textOf(int(state.range(0))), code);
    for (auto _ : state)
        benchmark::DoNotOptimize(CryptoUtils::decryptData(encrypted, code));
}

// One task's title (40 bytes) and notes (200 bytes), there and back.
void BM_RawTaskFields(benchmark::State& state)
{
    const QByteArray codeBytes = code.toUtf8();
    const QByteArray title = textOf(40).toUtf8(), notes = textOf(200).toUtf8();
    QByteArray a, b, pa, pb;
    for (auto _ : state) {
        rawSeal(notes, codeBytes, a);
        rawSeal(title, codeBytes, b);
        rawOpen(a, codeBytes, pa);
        rawOpen(b, codeBytes, pb);
        benchmark::DoNotOptimize(pb.data());
    }
}

void BM_TaskEncryptDecrypt(benchmark::State& state)
{
    const TaskDo task = makeTask(1);
    for (auto _ : state) {
        // encrypt and decrypt change the task in place, so each pass starts from a fresh copy, and
        // the copying is timed too.
        TaskDo t = task;
        t.encrypt(code);
        t.decrypt(code);
        benchmark::DoNotOptimize(t.title.constData());
    }
}

void BM_RawTenThousandTasks(benchmark::State& state)
{
    const QByteArray codeBytes = code.toUtf8();
    QList<QPair<QByteArray, QByteArray>> fields;
    for (int i = 0; i < 10000; ++i)
        fields.append({textOf(200).toUtf8(), textOf(40).toUtf8()});
    // One buffer for notes and one for titles: each keeps a constant size across the 20,000 seals
    // of a pass.
    QByteArray a, b;
    for (auto _ : state) {
        for (const auto& [notes, title] : fields) {
            rawSeal(notes, codeBytes, a);
            rawSeal(title, codeBytes, b);
        }
        benchmark::DoNotOptimize(b.data());
    }
}

void BM_EncryptTenThousandTasks(benchmark::State& state)
{
    QList<TaskDo> tasks;
    for (int i = 0; i < 10000; ++i)
        tasks.append(makeTask(i));
    for (auto _ : state) {
        // QList shares its data until written to, so the non-const loop below copies all 10,000
        // tasks within the timed part. Without this copy, the second pass would encrypt fields
        // already encrypted.
        QList<TaskDo> copy = tasks;
        for (auto& t : copy)
            t.encrypt(code);
        benchmark::DoNotOptimize(copy.last().title.constData());
    }
}

void BM_EncodeFiftyThousandTasks(benchmark::State& state)
{
    QList<TaskDo> tasks;
    for (int i = 0; i < 50000; ++i)
        tasks.append(makeTask(i));
    for (auto _ : state) {
        // Building the array and writing it as text are both timed; making the tasks is not.
        QJsonArray array;
        for (const auto& t : tasks)
            array.append(t.toJson());
        benchmark::DoNotOptimize(QJsonDocument(array).toJson(QJsonDocument::Compact).size());
    }
}

void BM_DecodeFiftyThousandTasks(benchmark::State& state)
{
    QJsonArray array;
    for (int i = 0; i < 50000; ++i)
        array.append(makeTask(i).toJson());
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
    for (auto _ : state) {
        // Parsing the text and turning each value into a task are timed together.
        const QJsonArray parsed = QJsonDocument::fromJson(bytes).array();
        QList<TaskDo> tasks;
        tasks.reserve(parsed.size());
        for (const auto& value : parsed)
            tasks.append(TaskDo::fromJson(value));
        benchmark::DoNotOptimize(tasks.size());
    }
}

// Each Arg becomes a name suffix such as /40, which main uses to look up results. Change a size
// here and its ratio line silently disappears unless main changes too.
BENCHMARK(BM_RawSealField)->Arg(40)->Arg(200);
BENCHMARK(BM_EncryptField)->Arg(40)->Arg(200);
BENCHMARK(BM_RawOpenField)->Arg(40)->Arg(200);
BENCHMARK(BM_DecryptField)->Arg(40)->Arg(200);
BENCHMARK(BM_RawTaskFields);
BENCHMARK(BM_TaskEncryptDecrypt);
BENCHMARK(BM_RawTenThousandTasks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncryptTenThousandTasks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeFiftyThousandTasks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFiftyThousandTasks)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nanoseconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The accumulated time is in seconds over all iterations: 0.002 s over 1,000 iterations is
        // stored as 2,000 ns. Runs without iterations are left out, which avoids dividing by zero.
        for (const auto& run : runs)
            if (run.iterations > 0)
                nanoseconds[run.benchmark_name()] = run.real_accumulated_time * 1e9 / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.nanoseconds;
    // Prints nothing unless both runs were recorded, as when a filter leaves one out. 3,000 ns
    // against 1,500 ns prints 2.00x.
    const auto ratio = [&](const char* ours, const char* raw) {
        const auto a = t.find(ours), b = t.find(raw);
        if (a != t.end() && b != t.end())
            std::printf("%-34s %6.2fx  (%s vs %s)\n", ours, a->second / b->second, ours, raw);
    };
    std::printf("\nRatios to raw OpenSSL (SHA-256 key + AES-256-GCM, same bytes):\n");
    ratio("BM_EncryptField/40", "BM_RawSealField/40");
    ratio("BM_EncryptField/200", "BM_RawSealField/200");
    ratio("BM_DecryptField/40", "BM_RawOpenField/40");
    ratio("BM_DecryptField/200", "BM_RawOpenField/200");
    ratio("BM_TaskEncryptDecrypt", "BM_RawTaskFields");
    ratio("BM_EncryptTenThousandTasks", "BM_RawTenThousandTasks");
    // One iteration handles 50,000 tasks, so 250 ms, or 250,000,000 ns, gives 5,000 ns and prints
    // as 5.00 us. The divisor must match the loops' count.
    for (const char* name : {"BM_EncodeFiftyThousandTasks", "BM_DecodeFiftyThousandTasks"})
        if (t.count(name))
            std::printf("%-34s %6.2f us per task\n", name, t.at(name) / 50000.0 / 1000.0);
    benchmark::Shutdown();
    return 0;
}
