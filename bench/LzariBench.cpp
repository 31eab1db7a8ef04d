// Decoding speed of the packed catalogue, against a plain buffered copy of
// the decoded file measured in the same run on the same machine.
//
//   LzariBench [megabytes]   (default 30)
//
// Builds a catalogue of about that size (Chinese descriptions, categories and
// URLs, as the content server publishes them), packs it, then times the
// decode and the copy, best of three each, and prints MB/s and their ratio.
// Fails (exit 1) when the decoded file differs from the catalogue.
#include "LZARI.h"

#include "CatalogueBuilder.h"
#include "LzariPacker.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int Runs = 3;

std::string Pick(std::mt19937& rng, const std::vector<std::string>& words, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i) s += words[rng() % words.size()];
    return s;
}

std::vector<testsupport::CatalogueRow> MakeRows(std::size_t targetBytes)
{
    const std::vector<std::string> topics = {"风景", "人物", "动物", "建筑", "美食", "汽车", "花卉", "星空"};
    const std::vector<std::string> words = {"美丽的", "山", "水", "城市", "夜晚", "阳光", "海边", "古老",
                                            "森林", "雪", "春天", "秋天", "湖", "桥", "高清", "壁纸",
                                            "摄影", "作品", "第", "张", "，", "。", "的", "风光"};
    std::mt19937 rng(12345);
    std::vector<testsupport::CatalogueRow> rows;
    // About 330 bytes a row once stored, index and page overhead included.
    const std::size_t count = targetBytes / 330;
    for (std::size_t i = 1; i <= count; ++i) {
        const std::string topic = topics[rng() % topics.size()];
        const std::string sub = Pick(rng, words, 2);
        const std::string id = std::to_string(i);
        rows.push_back({static_cast<std::int64_t>(i), topic, sub, "", Pick(rng, words, 20 + static_cast<int>(rng() % 40)),
                        "http://127.0.0.1:8080/corvale/pic/" + topic + "/" + id + ".jpg", std::nullopt,
                        "http://127.0.0.1:8080/corvale/mp3/" + std::to_string(rng() % 200) + ".mp3",
                        std::nullopt});
    }
    return rows;
}

double BestSeconds(const std::function<void()>& run)
{
    double best = 1e30;
    for (int i = 0; i < Runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// The floor: the same bytes through a plain buffered read and write loop.
void BufferedCopy(const std::string& from, const std::string& to)
{
    std::FILE* in = std::fopen(from.c_str(), "rb");
    std::FILE* out = std::fopen(to.c_str(), "wb");
    if (!in || !out) std::exit(1);
    std::array<char, 1 << 16> buffer;
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) std::fwrite(buffer.data(), 1, n, out);
    std::fclose(in);
    if (std::fclose(out) != 0) std::exit(1);
}

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv)
{
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 30.0;
    std::string folder = (fs::temp_directory_path() / "mirvex-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return 1;
    const std::string catalogue = folder + "/ndata.sqb";
    const std::string packed = folder + "/ndata.td1";
    const std::string decoded = folder + "/ndata.td2";
    const std::string copied = folder + "/copy.sqb";

    const auto rows = MakeRows(static_cast<std::size_t>(megabytes * 1e6));
    testsupport::BuildCatalogue(catalogue, rows);
    testsupport::PackLzariFile(catalogue, packed);
    const double size = static_cast<double>(fs::file_size(catalogue)) / 1e6;

    const double decodeSeconds = BestSeconds([&] {
        auto lzari = std::make_unique<LZARI>();
        if (!lzari->UnpackFile(packed, decoded)) std::exit(1);
    });
    const double copySeconds = BestSeconds([&] { BufferedCopy(decoded, copied); });
    const bool identical = Slurp(decoded) == Slurp(catalogue);

    std::printf("catalogue: %.1f MB, %zu rows; packed: %.1f MB\n", size, rows.size(),
                static_cast<double>(fs::file_size(packed)) / 1e6);
    std::printf("LZARI decode:  %8.1f MB/s (best of %d)\n", size / decodeSeconds, Runs);
    std::printf("buffered copy: %8.1f MB/s (best of %d)\n", size / copySeconds, Runs);
    std::printf("decode takes %.1f x the time of the copy\n", decodeSeconds / copySeconds);
    std::printf("decoded file %s the catalogue\n", identical ? "is identical to" : "DIFFERS from");
    fs::remove_all(folder);
    return identical ? 0 : 1;
}
