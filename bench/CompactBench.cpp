// bench_compact [--repeat R] [--keep] [N...]
// For each N: a product database of N rows per table with a third of its rows deleted, compacted as
// dbtrim does it (the engine's compaction into a temporary file, copied back into the database), against
// the sqlite3 command-line tool's own safe compaction in place (VACUUM), and against its VACUUM INTO
// with the same copy back, each on an identical copy.
#include "BenchSupport.h"
#include "ProductFolder.h"

#include "jet/Jet.h"
#include "win/WinApi.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// measure leaves the password option at its default, so this matches the databases it has made.
const std::string kPassword = ProductFolderOptions{}.password;

std::string connectionString(const std::string& path) {
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Jet OLEDB:Database Password=" + kPassword + ";";
}

// The two halves of a compaction: the engine's, and the copy back over the database that both sides do.
int childCompact(const std::string& database, const std::string& temporary) {
    std::unique_ptr<jet::HeldDatabase> held;
    try {
        held = jet::compactDatabase(connectionString(database), connectionString(temporary));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "compaction failed: %s\n", e.what());
        return 1;
    }
    // The copy back goes through the hold, as dbtrim's does.
    return CopyFileA(temporary, database, FALSE) && DeleteFileA(temporary) ? 0 : 1;
}

int childCopyBack(const std::string& temporary, const std::string& database) {
    // Same calls as in childCompact, so both sides pay the same kind of copy.
    return CopyFileA(temporary, database, FALSE) && DeleteFileA(temporary) ? 0 : 1;
}

// Leaves free pages behind, as months of use do: deletes every third row of every table.
void age(const std::string& file) {
    sqlite3* db = nullptr;
    bench::require(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK, "cannot open " + file);
    // One transaction around all deletions avoids a commit for each table.
    std::string sql = "BEGIN;";
    // Rowids 3, 6, 9 and so on go, which spreads the gaps over the whole table instead of emptying
    // one end of it.
    for (const SyncPair& p : kSyncPairs) sql += std::string("DELETE FROM \"") + p.product + "\" WHERE rowid % 3 = 0;";
    sql += "COMMIT;";
    bench::require(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
    sqlite3_close(db);
}

struct Side {
    double wall = 1e300, cpu = 1e300;
    long rss = 0;
    void add(double w, double c, long r) {
        wall = std::min(wall, w);
        cpu = std::min(cpu, c);
        rss = std::max(rss, r);
    }
};

struct Result {
    int rows;
    long long before, after;
    Side engine, vacuum, vacuumInto;  // the engine; sqlite3's VACUUM; sqlite3's VACUUM INTO and the copy back
};

Result measure(const std::string& work, int rows, int repeat) {
    const std::string made = work + "/n" + std::to_string(rows);
    ProductFolderOptions options;
    options.rowsPerTable = rows;
    makeProductFolder(made, options);
    const std::string original = made + "/data/ostiv.mdb";
    age(original);

    Result result{rows, bench::fileBytes(original), 0, {}, {}, {}};
    const std::string engineDb = made + "/data/engine.mdb", vacuumDb = made + "/data/vacuum.mdb",
                      intoDb = made + "/data/into.mdb";
    const std::string temporary = made + "/data/~QZV1.tmp";
    for (int r = 0; r < repeat; ++r) {
        for (const std::string& copy : {engineDb, vacuumDb, intoDb})
            fs::copy_file(original, copy, fs::copy_options::overwrite_existing);

        const auto engine = bench::runChild({bench::selfExe(), "--child-compact", engineDb, temporary}, made);
        bench::require(engine.ok, "compaction through the engine failed");
        result.engine.add(engine.seconds, engine.cpuSeconds, engine.maxRssKb);

        const auto vacuum = bench::runChild({bench::sqlite3Tool(), vacuumDb, "VACUUM"}, made);
        bench::require(vacuum.ok, "sqlite3 VACUUM failed");
        result.vacuum.add(vacuum.seconds, vacuum.cpuSeconds, vacuum.maxRssKb);

        const auto into = bench::runChild({bench::sqlite3Tool(), intoDb, "VACUUM INTO '" + temporary + "'"}, made);
        bench::require(into.ok, "sqlite3 VACUUM INTO failed");
        const auto copy = bench::runChild({bench::selfExe(), "--child-copy", temporary, intoDb}, made);
        bench::require(copy.ok, "copy back failed");
        result.vacuumInto.add(into.seconds + copy.seconds, into.cpuSeconds + copy.cpuSeconds,
                              std::max(into.maxRssKb, copy.maxRssKb));
    }
    for (const std::string& other : {vacuumDb, intoDb})
        for (const SyncPair& p : kSyncPairs)
            bench::require(bench::sameRows(engineDb, p.product, other, p.product),
                           std::string("the compacted databases disagree on ") + p.product);
    result.after = bench::fileBytes(engineDb);
    fs::remove_all(made);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::isMeasureMode(argc, argv)) return bench::measureMain(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--child-compact") return childCompact(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "--child-copy") return childCopyBack(argv[2], argv[3]);
    // For timing each side as a whole process: a product folder whose database has aged.
    if (argc == 4 && std::string(argv[1]) == "--make-aged") {
        ProductFolderOptions options;
        options.rowsPerTable = std::atoi(argv[2]);
        makeProductFolder(argv[3], options);
        age(std::string(argv[3]) + "/data/ostiv.mdb");
        return 0;
    }

    const bench::Arguments args = bench::parseArguments(argc, argv, "bench_compact");

    std::printf("%s", bench::machineDescription().c_str());
    std::printf("compaction with its copy back, against sqlite3's VACUUM in place and its VACUUM INTO with the same\n"
                "copy back, each on an identical copy; best of %d run(s) per side\n", args.repeat);
    std::printf("wall: elapsed time; cpu: user + system time (steadier where other work shares the disk)\n");
    std::printf("%8s %9s %9s | %8s %8s %8s | %8s %8s %8s | %6s %6s %6s %6s | %10s\n", "rows", "before", "after",
                "engine", "VACUUM", "INTO+cp", "cpu eng", "cpu VAC", "cpu INTO", "/VAC", "cpu", "/INTO", "cpu",
                "peak eng");
    bench::WorkDir work(args.keep);
    for (int rows : args.sizes) {
        const Result r = measure(work.path(), rows, args.repeat);
        std::printf("%8d %9s %9s | %7.2fs %7.2fs %7.2fs | %7.2fs %7.2fs %7.2fs | %6.2f %6.2f %6.2f %6.2f | %7ld kB\n",
                    r.rows, bench::megabytes(r.before).c_str(), bench::megabytes(r.after).c_str(), r.engine.wall,
                    r.vacuum.wall, r.vacuumInto.wall, r.engine.cpu, r.vacuum.cpu, r.vacuumInto.cpu,
                    r.engine.wall / r.vacuum.wall, r.engine.cpu / r.vacuum.cpu, r.engine.wall / r.vacuumInto.wall,
                    r.engine.cpu / r.vacuumInto.cpu, r.engine.rss);
        std::fflush(stdout);
    }
    std::printf("goal: at most 1.0 times sqlite3's VACUUM (/VAC), and as close as it gets to VACUUM INTO with the copy back (/INTO)\n");
    return 0;
}
