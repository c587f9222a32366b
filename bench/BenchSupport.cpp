/*
 * Starts commands as child processes and reports their wall time, CPU time and peak memory, next
 * to helpers for arguments, work folders and database comparison. A measurement passes through two
 * processes: runChild opens a pipe and starts this same executable in its measuring mode, where
 * measureMain forks the real command, waits for it and writes four numbers as one text line into
 * the pipe. runChild parses that line into a ChildRun. Failures while setting up throw, whereas a
 * command that fails just leaves ok false, so callers have to check it, usually through require.
 */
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
        // As the last argument, --repeat has no value to take and falls through to the usage exit.
        // A value that is not a positive number becomes 1.
        if (arg == "--repeat" && i + 1 < argc) {
            a.repeat = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--keep") {
            a.keep = true;
        } else if (std::atoi(arg.c_str()) > 0) {
            // atoi stops at the first non-digit, so "3000x" counts as 3000, while "0", "-5" and
            // "abc" end in the usage text.
            a.sizes.push_back(std::atoi(arg.c_str()));
        } else {
            std::fprintf(stderr, "usage: %s [--repeat R] [--keep] [N...]   (rows per table; default 3000 12000)\n", program);
            std::exit(2);
        }
    }
    if (a.sizes.empty()) a.sizes = {3000, 12000};
    return a;
}

namespace {

// Runs argv in cwd, stdin from stdinFile when not empty, and waits: the result of wait4.
ChildRun spawnAndWait(char** argv, const char* cwd, const char* stdinFile, bool showOutput) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The child leaves through _exit, so stdio buffers copied from the parent are not flushed
        // a second time. Its exit code is nonzero, which the parent reports as ok false.
        if (chdir(cwd) != 0) _exit(126);
        if (*stdinFile) {
            // Opened after chdir, so a relative stdinFile is resolved against cwd.
            const int fd = open(stdinFile, O_RDONLY);
            if (fd < 0 || dup2(fd, 0) < 0) _exit(126);
        }
        // Redirects stdout alone; error messages on stderr stay visible.
        if (!showOutput) dup2(open("/dev/null", O_WRONLY), 1);
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, where getrusage with RUSAGE_CHILDREN would mix in
    // children reaped earlier.
    if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
    ChildRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Seconds and microseconds are summed apart: 1 s 250000 us user plus 0 s 500000 us system
    // gives 1.75.
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.maxRssKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

}  // namespace

// Linux keeps a process's peak memory across exec, and a forked child starts with its parent's pages:
// a child forked by the benchmark (which has just made large databases) would report the benchmark's
// peak. So a freshly started, small copy of the benchmark ("--measure") starts and measures the child.
ChildRun runChild(const std::vector<std::string>& argv, const std::string& cwd, const std::string& stdinFile,
                  bool showOutput) {
    int results[2];
    if (pipe(results) != 0) throw std::runtime_error("pipe failed");
    // The order fixes the indexes measureMain reads: descriptor 2, cwd 3, stdin file 4, output
    // flag 5, command from 6. The pipe's write end stays open across exec, so its number is enough
    // to pass it on.
    std::vector<std::string> launcher{selfExe(), "--measure", std::to_string(results[1]), cwd, stdinFile,
                                      showOutput ? "1" : "0"};
    launcher.insert(launcher.end(), argv.begin(), argv.end());
    // These pointers refer into the strings of launcher, which must stay unchanged until execv.
    std::vector<char*> args;
    for (auto& a : launcher) args.push_back(a.data());
    args.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(results[0]);
        execv(args[0], args.data());
        _exit(127);
    }
    // Without this close the parent would hold a write end itself, and the read below would never
    // see end of file if the launcher died before writing.
    close(results[1]);
    ChildRun run;
    FILE* in = fdopen(results[0], "r");
    int ok = 0;
    const bool read = in && std::fscanf(in, "%lf %lf %ld %d", &run.seconds, &run.cpuSeconds, &run.maxRssKb, &ok) == 4;
    if (in) std::fclose(in);
    int status = 0;
    waitpid(pid, &status, 0);
    // Three things must hold: a complete line arrived, the measured command succeeded, and the
    // launcher itself exited with 0.
    run.ok = read && ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

int measureMain(int argc, char** argv) {
    // --measure <fd> <cwd> <stdin file or ""> <show output 0|1> argv...
    if (argc < 7) return 2;
    // argv ends with a null pointer, so argv + 6 is already a valid list for execvp.
    const ChildRun run = spawnAndWait(argv + 6, argv[3], argv[4], std::string(argv[5]) == "1");
    const std::string line = std::to_string(run.seconds) + " " + std::to_string(run.cpuSeconds) + " " +
                             std::to_string(run.maxRssKb) + " " +
                             (run.ok ? "1" : "0") + "\n";
    const int fd = std::atoi(argv[2]);
    // The command's own failure travels in the line as "0"; this exit status tells whether the
    // line was written whole.
    return write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 1;
}

std::string selfExe() { return fs::read_symlink("/proc/self/exe").string(); }

std::string sqlite3Tool() {
    const char* tool = std::getenv("OSTIV_SQLITE3");
    return tool && *tool ? tool : "sqlite3";
}

WorkDir::WorkDir(bool keep) : keep_(keep) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ostiv-bench-XXXXXX";
    // mkdtemp replaces the X characters in place, so afterwards pattern holds the real folder
    // name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a work folder in " + pattern);
    path_ = pattern;
}

WorkDir::~WorkDir() {
    if (keep_) {
        std::printf("work folder kept: %s\n", path_.c_str());
        return;
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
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
            // "MemTotal:   16000 kB" becomes "16000 kB"; a value made of blanks alone becomes
            // empty.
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
            // Keeps the first word of the output. A tool that cannot be started prints nothing and
            // leaves "?".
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
    // std::exit does not unwind the stack, so a WorkDir held by main is not destroyed and its
    // folder stays on disk.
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
    // EXCEPT finds rows of the first table that the second lacks, but not the reverse: {1,2}
    // against {1,2,3} leaves nothing over. The count comparison, 2 against 3, rejects that case.
    const std::string sql = "SELECT (SELECT count(*) FROM " + ta + ") = (SELECT count(*) FROM " + tb + ")" +
                            " AND NOT EXISTS (SELECT * FROM " + ta + " EXCEPT SELECT * FROM " + tb + ")";
    sqlite3_stmt* attach = nullptr;
    sqlite3_prepare_v2(db, "ATTACH ? AS other", -1, &attach, nullptr);
    // Binding the path spares quoting it inside the SQL text.
    sqlite3_bind_text(attach, 1, b.c_str(), -1, SQLITE_TRANSIENT);
    const bool attached = sqlite3_step(attach) == SQLITE_DONE;
    sqlite3_finalize(attach);
    sqlite3_stmt* s = nullptr;
    bool same = false;
    // A failed attach or a missing table gives false rather than an error; s is then null, which
    // sqlite3_finalize accepts.
    if (attached && sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        same = sqlite3_column_int(s, 0) == 1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return same;
}

}  // namespace bench
