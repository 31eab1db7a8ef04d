// The five-part catalogue download against one plain transfer of the same
// file, both from nginx on 127.0.0.1:
//
//   CatalogueDownloadBench [megabytes] [runs]   (default 30 MB, 15 runs)
//
// Serves a file of `megabytes` MB of random bytes (a packed catalogue barely
// compresses) through the test's content server (tests/support/
// ContentServer) and fetches it, in alternating runs, two ways:
//  - the five-part download as the program makes it: GetDBThread's
//    DownloadInParts (one HEAD, five MulThreadGet workers, each writing its
//    range at its offset into the one ".td1" file);
//  - the baseline: one transfer by libcurl in this process, as the curl
//    command-line tool makes it: one easy handle on a new connection, the
//    body written to a new file as it arrives.
// Each run's file is checked byte for byte and removed outside the timing.
// It prints the median, lowest and highest time of each and the ratio of
// the medians against the goal: the five-part download takes at most the
// time of the one transfer (ratio <= 1). Exits 1 when a download failed or
// its file differs from the served one.
#include "workers/UnitGetDBThread.h"

#include "ContentServer.h"
#include "TestSupport.h"

#include <QCoreApplication>

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double DefaultMegabytes = 30;
constexpr int DefaultRuns = 15;
constexpr double Goal = 1.0; // five-part / one transfer

using Clock = std::chrono::steady_clock;

double Argument(int argc, char** argv, int index, double fallback)
{
    if (argc <= index) return fallback;
    const double value = std::atof(argv[index]);
    return value > 0 ? value : fallback;
}

// One run of a download: milliseconds, or a negative value when it failed.
template <class Download>
double Timed(Download&& download)
{
    const auto start = Clock::now();
    const bool ok = download();
    const std::chrono::duration<double, std::milli> took = Clock::now() - start;
    return ok ? took.count() : -1;
}

std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* user)
{
    const int fd = *static_cast<int*>(user);
    std::size_t left = size * count;
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n <= 0) return 0;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return size * count;
}

// The baseline: one easy handle, a new connection, the body into a new file.
bool CurlTransfer(const std::string& url, const std::string& file)
{
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    CURL* easy = ::curl_easy_init();
    ::curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    ::curl_easy_setopt(easy, CURLOPT_PROXY, "");
    ::curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteToFile);
    ::curl_easy_setopt(easy, CURLOPT_WRITEDATA, &fd);
    const CURLcode code = ::curl_easy_perform(easy);
    long status = 0;
    ::curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    ::curl_easy_cleanup(easy);
    return ::close(fd) == 0 && code == CURLE_OK && status == 200;
}

struct Figures {
    double median = 0, lowest = 0, highest = 0;
};

Figures Summarise(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    return {median, times.front(), times.back()};
}

void Print(const char* what, const Figures& f, double megabytes)
{
    std::printf("  %-58s median %8.1f ms (%6.0f MB/s), lowest %8.1f, highest %8.1f\n", what, f.median,
                megabytes / (f.median / 1000), f.lowest, f.highest);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const double megabytes = Argument(argc, argv, 1, DefaultMegabytes);
    const int runs = static_cast<int>(Argument(argc, argv, 2, DefaultRuns));
    const std::string data = testsupport::RandomBytes(static_cast<std::size_t>(megabytes * 1e6), 23);
    if (data.size() > INT32_MAX) {
        std::fprintf(stderr, "the five parts take files up to 2 GB\n");
        return 2;
    }
    ::curl_global_init(CURL_GLOBAL_DEFAULT);

    testsupport::ContentServer server;
    server.AddFile("corvale/adata.rar", data);
    const std::string url = server.Url("corvale/adata.rar");
    testsupport::TempDir folder;
    std::string td1 = folder / "adata.td1";
    const std::string plain = folder / "adata.rar";
    GetDBThread thread(nullptr, url, folder / "adata.sqb", true); // never started: only its download is used

    const auto fivePart = [&] { return thread.DownloadInParts(url, td1); };
    const auto oneTransfer = [&] { return CurlTransfer(url, plain); };
    const auto check = [&](const std::string& file) {
        const bool same = testsupport::ReadFile(file) == data;
        fs::remove(file);
        return same;
    };

    std::printf("CatalogueDownloadBench: %.1f MB from nginx on 127.0.0.1, %d runs each, in turns"
                " (after one unmeasured run each)\n",
                static_cast<double>(data.size()) / 1e6, runs);
    std::vector<double> parts, single;
    bool ok = true;
    for (int run = -1; run < runs && ok; ++run) {
        const double a = Timed(fivePart);
        ok = a >= 0 && check(td1);
        const double b = Timed(oneTransfer);
        ok = ok && b >= 0 && check(plain);
        if (run >= 0) {
            parts.push_back(a);
            single.push_back(b);
        }
    }
    if (!ok) {
        std::fprintf(stderr, "a download failed or its file differs from the one served\n");
        return 1;
    }
    const Figures p = Summarise(parts);
    const Figures s = Summarise(single);
    const double mb = static_cast<double>(data.size()) / 1e6;
    Print("five-part download (GetDBThread::DownloadInParts)", p, mb);
    Print("baseline: one transfer (libcurl, one easy handle, to a file)", s, mb);
    const double ratio = p.median / s.median;
    std::printf("  ratio of the medians, five-part / one transfer: %.2f x (goal: at most %.2f x): %s\n", ratio,
                Goal, ratio <= Goal ? "met" : "NOT met");
    return 0;
}
