// Decoding speed of a packed catalogue, against baselines measured in the
// same run on the same machine:
//
//   LzariBench [packed-file]
//
// Without a file it builds a catalogue of MIRVEX_BENCH_MEGABYTES megabytes
// (default 3; Chinese descriptions, categories and URLs, as the content
// server publishes them) and packs it. It prints:
//  - the decode's time and MB/s against a plain buffered copy of the decoded
//    bytes (best of 5 each, taken in turns);
//  - the instructions of one decode by the client's decoder and by the plain
//    reference decoder of the tests (LzariReference.h), each counted by
//    callgrind in a run of this program of its own, and their ratio against
//    the goal of at least 3 x fewer. Needs valgrind on the PATH;
//    MIRVEX_BENCH_CALLGRIND=0 skips it. Instruction counts do not depend on
//    the machine's load, times do.
// Exits 1 when the decoded bytes differ from the reference decoder's (and,
// for a catalogue it built, from the catalogue itself).
//
//   LzariBench --pack OUT
//
// Writes the packed catalogue that a run without a file builds to OUT.
//
//   LzariBench --count client|reference PACKED OUT
//
// The decode that the callgrind runs count: once, in MeasuredDecode, which is
// the only function callgrind collects in (see the README).
#include "platform/Files.h"
#include "store/LZARI.h"

#include "CatalogueBuilder.h"
#include "LzariPacker.h"
#include "LzariReference.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int Runs = 5;
constexpr double DefaultMegabytes = 3;
constexpr double InstructionGoal = 3.0; // the reference's instructions / the decoder's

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

double Seconds(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

// A file's bytes; "" when it cannot be read.
std::string Slurp(const std::string& path)
{
    return platform::files::ReadWhole(path).value_or(std::string());
}

bool Spill(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out.flush());
}

} // namespace

// One decode of the packed bytes (the client's decoder from the file, the
// reference from memory) into the file `out`. Outside the anonymous
// namespace and never inlined, so that callgrind can be told to count this
// function alone.
[[gnu::noinline]] bool MeasuredDecode(bool reference, const std::string& packedFile, const std::string& packed,
                                      const std::string& out)
{
    if (!reference) return std::make_unique<LZARI>()->UnpackFile(packedFile, out);
    return Spill(out, lzari_reference::Decode(packed));
}

namespace {

// The instructions callgrind counted inside MeasuredDecode in a run of this
// program on `packed`; nothing when valgrind cannot be run.
std::optional<double> CountInstructions(const char* which, const std::string& packed, const std::string& folder)
{
    const std::string report = folder + "/callgrind." + which;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args = {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + report,
                                     "--collect-atstart=no", "--toggle-collect=MeasuredDecode*",
                                     self, "--count", which, packed, folder + "/counted.out"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, "valgrind", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    // The report's "totals:" line holds the instructions collected.
    std::ifstream in(report);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("totals:", 0) == 0) return std::atof(line.c_str() + 7);
    return std::nullopt;
}

void PrintInstructions(const std::string& packed, const std::string& folder, double megabytes)
{
    const char* setting = std::getenv("MIRVEX_BENCH_CALLGRIND");
    if (setting && std::strcmp(setting, "0") == 0) return;
    const auto client = CountInstructions("client", packed, folder);
    const auto reference = CountInstructions("reference", packed, folder);
    if (!client || !reference) {
        std::printf("instructions: not counted (valgrind could not be run)\n");
        return;
    }
    const double ratio = *reference / *client;
    std::printf("instructions, callgrind: LZARI decode %.1f M (%.1f per byte), plain reference %.1f M "
                "(%.1f per byte)\n",
                *client / 1e6, *client / (megabytes * 1e6), *reference / 1e6, *reference / (megabytes * 1e6));
    std::printf("the decode runs %.2f x fewer instructions than the reference; goal: at least %.2f x: %s\n",
                ratio, InstructionGoal, ratio >= InstructionGoal ? "met" : "NOT met");
}

int Count(int argc, char** argv)
{
    if (argc != 5) return 2;
    const bool reference = std::strcmp(argv[2], "reference") == 0;
    const std::string packed = Slurp(argv[3]);
    return MeasuredDecode(reference, argv[3], packed, argv[4]) ? 0 : 1;
}

double Megabytes()
{
    const char* env = std::getenv("MIRVEX_BENCH_MEGABYTES");
    const double megabytes = env ? std::atof(env) : DefaultMegabytes;
    return megabytes > 0 ? megabytes : DefaultMegabytes;
}

void PackCatalogue(const std::string& catalogue, const std::string& packed)
{
    testsupport::BuildCatalogue(catalogue, MakeRows(static_cast<std::size_t>(Megabytes() * 1e6)));
    testsupport::PackLzariFile(catalogue, packed);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--count") == 0) return Count(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--pack") == 0) {
        PackCatalogue(std::string(argv[2]) + ".sqb", argv[2]);
        fs::remove(std::string(argv[2]) + ".sqb");
        return 0;
    }
    std::string folder = (fs::temp_directory_path() / "mirvex-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return 1;
    const std::string catalogue = folder + "/ndata.sqb";
    std::string packed = folder + "/ndata.td1";
    const std::string decoded = folder + "/ndata.td2";
    const std::string copied = folder + "/copy.sqb";

    if (argc > 1) {
        packed = argv[1];
    } else {
        PackCatalogue(catalogue, packed);
    }
    auto lzari = std::make_unique<LZARI>();
    if (!lzari->UnpackFile(packed, decoded)) {
        std::fprintf(stderr, "cannot decode %s\n", packed.c_str());
        fs::remove_all(folder);
        return 1;
    }
    const double size = static_cast<double>(fs::file_size(decoded)) / 1e6;
    double decodeSeconds = 1e30;
    double copySeconds = 1e30;
    for (int i = 0; i < Runs; ++i) {
        decodeSeconds = std::min(decodeSeconds, Seconds([&] {
            if (!std::make_unique<LZARI>()->UnpackFile(packed, decoded)) std::exit(1);
        }));
        copySeconds = std::min(copySeconds, Seconds([&] { BufferedCopy(decoded, copied); }));
    }
    const std::string output = Slurp(decoded);
    const bool asReference = output == lzari_reference::Decode(Slurp(packed));
    const bool asCatalogue = argc > 1 || output == Slurp(catalogue);

    std::printf("decoded: %.2f MB; packed: %.2f MB%s\n", size, static_cast<double>(fs::file_size(packed)) / 1e6,
                argc > 1 ? "" : " (a catalogue built for the run)");
    std::printf("LZARI decode:  %8.1f MB/s (best of %d)\n", size / decodeSeconds, Runs);
    std::printf("buffered copy: %8.1f MB/s (best of %d)\n", size / copySeconds, Runs);
    std::printf("decode takes %.1f x the time of the copy\n", decodeSeconds / copySeconds);
    std::printf("decoded bytes %s the reference decoder's%s\n", asReference ? "are identical to" : "DIFFER from",
                asCatalogue ? "" : "; they DIFFER from the catalogue");
    PrintInstructions(packed, folder, size);
    fs::remove_all(folder);
    return asReference && asCatalogue ? 0 : 1;
}
