// Deep scan of a 1 GiB image (random bytes with image files sprinkled in) with every handler of
// this build, against a plain sequential read of the same image in the same run. The figure is
// the ratio of the two throughputs.

#include "NSScanDelegate.h"
#include "NSSuperRecover.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
constexpr int64_t kImageBytes = 1LL << 30;
constexpr int64_t kWindow = 8 * 1024 * 1024;
constexpr int64_t kStep = 512;
constexpr int64_t kSpacing = 1024 * 1024; // one sample per MiB

class CountingDelegate : public NSScanDelegate {
public:
    void ScanDeleteFileData(NSDeletedFileModel) override {}
    void ScanDeepFileData(NSDeepScanFileModel) override { ++files; }
    void ScanProgress(uint64_t, uint64_t, const std::optional<std::string>&) override {}
    void ScanComplete() override { completed = true; }
    void ScanFailure(const std::string&) override {}
    uint64_t files = 0;
    bool completed = false;
};

std::vector<uint8_t> ReadSample(const char* name)
{
    std::ifstream in(std::string(MIRENDALE_FIXTURE_DIR) + "/carving/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The image, made once per process in a private temporary folder.
class BenchImage {
public:
    BenchImage()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "deep-scan-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_Folder = pattern;
        m_Path = (m_Folder / "image.bin").string();
        const std::vector<std::vector<uint8_t>> samples = {ReadSample("sample.png"), ReadSample("sample.jpg"),
                                                           ReadSample("sample.bmp"), ReadSample("sample.gif"),
                                                           ReadSample("sample.ico"), ReadSample("sample.psd")};
        std::mt19937_64 random(42);
        std::vector<uint8_t> chunk(kSpacing);
        std::FILE* out = std::fopen(m_Path.c_str(), "wb");
        for (int64_t at = 0; at < kImageBytes; at += kSpacing) {
            for (size_t i = 0; i + 8 <= chunk.size(); i += 8) {
                const uint64_t v = random();
                std::memcpy(&chunk[i], &v, 8);
            }
            const auto& sample = samples[static_cast<size_t>(at / kSpacing) % samples.size()];
            const size_t offset = static_cast<size_t>(random() % 64) * 4096;
            std::memcpy(&chunk[offset], sample.data(), sample.size());
            const size_t slack = (offset + sample.size() + 511) / 512 * 512;
            std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(offset + sample.size()),
                      chunk.begin() + static_cast<std::ptrdiff_t>(slack), 0);
            m_Samples++;
            std::fwrite(chunk.data(), 1, chunk.size(), out);
        }
        std::fclose(out);
    }
    ~BenchImage() { std::filesystem::remove_all(m_Folder); }

    const std::string& Path() const { return m_Path; }
    uint64_t Samples() const { return m_Samples; }

private:
    std::filesystem::path m_Folder;
    std::string m_Path;
    uint64_t m_Samples = 0;
};

double SequentialReadSeconds(const std::string& path)
{
    const auto begin = std::chrono::steady_clock::now();
    const int fd = open(path.c_str(), O_RDONLY);
    std::vector<uint8_t> buffer(kWindow);
    uint64_t sum = 0;
    for (int64_t at = 0; at < kImageBytes; at += kWindow) {
        const ssize_t got = pread(fd, buffer.data(), buffer.size(), at);
        if (got <= 0)
            break;
        sum += buffer[static_cast<size_t>(got) - 1];
    }
    close(fd);
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

double DeepScanSeconds(const std::string& path, CountingDelegate& delegate)
{
    const auto begin = std::chrono::steady_clock::now();
    NSSuperRecover engine;
    engine.setDelegate(&delegate);
    engine.initFileSupport(std::nullopt);
    engine.SetScanBlockSize(kStep);
    engine.SetReadBlockSize(kWindow);
    engine.DeepScan(path, 0, 0, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_DeepScanAgainstSequentialRead(benchmark::State& state)
{
    static const BenchImage image;
    SequentialReadSeconds(image.Path()); // brings the image into the page cache for both
    for (auto _ : state) {
        const double read = SequentialReadSeconds(image.Path());
        CountingDelegate delegate;
        const double scan = DeepScanSeconds(image.Path(), delegate);
        state.SetIterationTime(scan);
        state.counters["read_MiB_per_s"] = kImageBytes / read / (1 << 20);
        state.counters["scan_MiB_per_s"] = kImageBytes / scan / (1 << 20);
        state.counters["ratio"] = read / scan;
        state.counters["files_found"] = static_cast<double>(delegate.files);
        state.counters["files_laid"] = static_cast<double>(image.Samples());
        std::printf("deep scan / sequential read throughput ratio: %.3f (read %.0f MiB/s, scan %.0f MiB/s, %llu of %llu files)\n",
                    read / scan, kImageBytes / read / (1 << 20), kImageBytes / scan / (1 << 20),
                    static_cast<unsigned long long>(delegate.files), static_cast<unsigned long long>(image.Samples()));
    }
}
} // namespace

BENCHMARK(BM_DeepScanAgainstSequentialRead)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
