#include "BenchSupport.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace bench {

Arguments parseArguments(int argc, char** argv, const char* program) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repeat" && i + 1 < argc) {
            a.repeat = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--keep") {
            a.keep = true;
        } else if (std::atoi(arg.c_str()) > 0) {
            a.sizes.push_back(std::atoi(arg.c_str()));
        } else {
            std::fprintf(stderr, "usage: %s [--repeat R] [--keep] [N...]   (rows per table; default 3000 12000)\n", program);
            std::exit(2);
        }
    }
    if (a.sizes.empty()) a.sizes = {3000, 12000};
    return a;
}

ChildRun runChild(const std::vector<std::string>& argv, const std::string& cwd, const std::string& stdinFile,
                  bool showOutput) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        if (!stdinFile.empty()) {
            const int fd = open(stdinFile.c_str(), O_RDONLY);
            if (fd < 0 || dup2(fd, 0) < 0) _exit(126);
        }
        if (!showOutput) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
    ChildRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.maxRssKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

std::string selfExe() { return fs::read_symlink("/proc/self/exe").string(); }

std::string sqlite3Tool() {
    const char* tool = std::getenv("OSTIV_SQLITE3");
    return tool && *tool ? tool : "sqlite3";
}

WorkDir::WorkDir(bool keep) : keep_(keep) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ostiv-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a work folder in " + pattern);
    path_ = pattern;
}

WorkDir::~WorkDir() {
    if (keep_) {
        std::printf("work folder kept: %s\n", path_.c_str());
        return;
    }
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void copyTree(const std::string& from, const std::string& to) {
    fs::copy(from, to, fs::copy_options::recursive);
}

long long fileBytes(const std::string& path) { return static_cast<long long>(fs::file_size(path)); }

std::string megabytes(long long bytes) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f MB", double(bytes) / 1e6);
    return buffer;
}

namespace {

std::string firstLineWith(const char* file, const std::string& key) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) {
            const auto colon = line.find(':');
            auto value = colon == std::string::npos ? line : line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            return value;
        }
    return "?";
}

std::string toolVersion() {
    std::string version = "?";
    if (FILE* p = popen((sqlite3Tool() + " --version 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        if (std::fgets(buffer, sizeof buffer, p)) {
            version = buffer;
            version = version.substr(0, version.find(' '));
        }
        pclose(p);
    }
    return version;
}

}  // namespace

std::string machineDescription() {
    return "machine: nproc " + std::to_string(std::thread::hardware_concurrency()) + ", MemTotal " +
           firstLineWith("/proc/meminfo", "MemTotal") + ", " + firstLineWith("/proc/cpuinfo", "model name") +
           "\nSQLite library " + sqlite3_libversion() + ", sqlite3 tool " + toolVersion() + "\n";
}

void require(bool condition, const std::string& message) {
    if (condition) return;
    std::fprintf(stderr, "benchmark failed: %s\n", message.c_str());
    std::exit(1);
}

bool sameRows(const std::string& a, const std::string& tableA, const std::string& b, const std::string& tableB) {
    sqlite3* db = nullptr;
    require(sqlite3_open_v2(a.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK, "cannot open " + a);
    auto ident = [](const std::string& name) {
        std::string q = "\"";
        for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
        return q + "\"";
    };
    const std::string ta = "main." + ident(tableA), tb = "other." + ident(tableB);
    const std::string sql = "SELECT (SELECT count(*) FROM " + ta + ") = (SELECT count(*) FROM " + tb + ")" +
                            " AND NOT EXISTS (SELECT * FROM " + ta + " EXCEPT SELECT * FROM " + tb + ")";
    sqlite3_stmt* attach = nullptr;
    sqlite3_prepare_v2(db, "ATTACH ? AS other", -1, &attach, nullptr);
    sqlite3_bind_text(attach, 1, b.c_str(), -1, SQLITE_TRANSIENT);
    const bool attached = sqlite3_step(attach) == SQLITE_DONE;
    sqlite3_finalize(attach);
    sqlite3_stmt* s = nullptr;
    bool same = false;
    if (attached && sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        same = sqlite3_column_int(s, 0) == 1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return same;
}

}  // namespace bench
