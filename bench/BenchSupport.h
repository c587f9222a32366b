// What the benchmarks share: child processes timed with their peak memory, work folders, the
// machine's description and the sqlite3 command-line tool.
#pragma once

#include <string>
#include <vector>

namespace bench {

// [--repeat R] [--keep] [N...]: sizes in rows per table, best of R runs, work folder kept.
struct Arguments {
    int repeat = 1;
    bool keep = false;
    std::vector<int> sizes;
};
// Exits with the usage text of `program` on a bad argument.
Arguments parseArguments(int argc, char** argv, const char* program);

struct ChildRun {
    double seconds = 0;  // wall time from start to exit
    double cpuSeconds = 0;  // user + system time of the child
    long maxRssKb = 0;   // peak resident set of the child (getrusage ru_maxrss)
    bool ok = false;     // exited with status 0
};

// Runs argv[0] (looked up on PATH) in `cwd`, stdin from `stdinFile` when given, output discarded
// unless `showOutput`.
ChildRun runChild(const std::vector<std::string>& argv, const std::string& cwd, const std::string& stdinFile = {},
                  bool showOutput = true);

// The "--measure" mode that runChild starts; every benchmark's main hands it over first.
int measureMain(int argc, char** argv);
inline bool isMeasureMode(int argc, char** argv) { return argc > 1 && std::string(argv[1]) == "--measure"; }

std::string selfExe();
std::string sqlite3Tool();  // $OSTIV_SQLITE3, else "sqlite3"

// A new folder under $TMPDIR (or /tmp), removed by the destructor unless kept.
class WorkDir {
public:
    explicit WorkDir(bool keep);
    ~WorkDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool keep_;
};

void copyTree(const std::string& from, const std::string& to);
long long fileBytes(const std::string& path);
std::string megabytes(long long bytes);

// nproc, memory, processor, SQLite versions: one line each.
std::string machineDescription();

// Fails (exit 1 with the message) when `condition` is false: a benchmark that measured a failed run
// must not print a figure.
void require(bool condition, const std::string& message);

// Whether table `tableA` of SQLite file `a` holds exactly the rows of table `tableB` of file `b`.
bool sameRows(const std::string& a, const std::string& tableA, const std::string& b, const std::string& tableB);

}  // namespace bench
