// bench_table_phase [--repeat R] [--keep] [N...]
// For each N: a product folder and a source of N rows per table; the 136 statements of one table phase
// through the data-access components, as dbsync runs them, against the same work done by the sqlite3
// command-line tool on an identical copy. Prints both times, their ratio and each side's peak memory.
#include "BenchSupport.h"
#include "ProductFolder.h"

#include "ado/Ado.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// measure does not change the password option, so the default fits both the product and the source
// database.
const std::string kPassword = ProductFolderOptions{}.password;

QString connectionString(const std::string& path) {
    return QString::fromUtf8("Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;Data Source=" + path +
                             ";User ID=Admin;Jet OLEDB:Database Password=" + kPassword);
}

// The table phase as dbsync runs it, in the product folder `folder` (also the working directory).
int runTablePhase(const std::string& folder) {
    try {
        TADOConnection source(QStringLiteral("ADOConnet0")), product(QStringLiteral("ADOConnet"));
        // Paths are appended to folder here, but the statements below name their databases
        // relative to the working directory, which is why measure starts this child inside
        // adoFolder.
        for (auto [c, file] : {std::pair{&source, "/back/ostiv.mdb"}, std::pair{&product, "/data/ostiv.mdb"}}) {
            c->LoginPrompt = false;
            c->SetConnectionString(connectionString(folder + file));
            c->Open(QStringLiteral("Admin"), QString());
        }
        TADOCommand adc0(QStringLiteral("adc0")), adc(QStringLiteral("adc"));
        adc0.Connection = &source;
        adc.Connection = &product;
        auto run = [](TADOCommand& command, const std::string& text) {
            command.CommandText = QString::fromUtf8(text);
            command.Execute();
        };
        for (const SyncPair& p : kSyncPairs) {
            const std::string s = p.staging, t = p.product;
            source.BeginTrans();
            // "select * into" creates its target, so the old table has to be dropped first. Each
            // run leaves the tables in place again, which lets the next run repeat on the same
            // folder.
            run(adc0, "drop table data\\db." + s);
            run(adc0, "select * into data\\db." + s + "  from  back\\ostiv." + t);
            // Has to be committed before the product step: that one reads the staging table
            // through the other connection, which should not depend on rows still uncommitted
            // here.
            source.CommitTrans();
            product.BeginTrans();
            run(adc, "drop table data\\ostiv." + t);
            run(adc, "select * into data\\ostiv." + t + "  from  data\\db." + s);
            product.CommitTrans();
        }
        return 0;
    } catch (const std::exception& e) {
        // Ends the child with 1, which measure sees as ok false and turns into a failed benchmark.
        std::fprintf(stderr, "table phase failed: %s\n", e.what());
        return 1;
    }
}

// Expects a name without double quotes, since it does not escape them.
std::string ident(const std::string& name) { return "\"" + name + "\""; }

// Collects the first column of a query as text. The query must not yield NULL there, because a
// std::string cannot be built from a null pointer.
std::vector<std::string> column(sqlite3* db, const std::string& sql) {
    std::vector<std::string> values;
    sqlite3_stmt* s = nullptr;
    bench::require(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
    while (sqlite3_step(s) == SQLITE_ROW) values.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    return values;
}

// The same work for the sqlite3 tool: per pair, in two transactions, drop and re-create the staging
// table from the source copy and the product table from the staging table, with their keys and indexes.
std::string sqliteScript(const std::string& sourceFile) {
    sqlite3* db = nullptr;
    bench::require(sqlite3_open_v2(sourceFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK,
                   "cannot read " + sourceFile);
    // ".bail on" makes the tool stop at the first error with a nonzero status; otherwise it would
    // go on and a partial run could be timed. The paths are relative to toolFolder, and the
    // product database is "main" because it is named on the command line.
    std::string script = ".bail on\nATTACH 'data/db.mdb' AS db;\nATTACH 'back/ostiv.mdb' AS src;\n";
    // Creates schema.to with the definition of the source copy's table `from`, then fills it from `rows`.
    auto copy = [&](const std::string& schema, const std::string& to, const std::string& from, const std::string& rows) {
        // Both copies take their definition from the source table, so the staging and product
        // tables get the same columns in the same order.
        const auto create = column(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '" + from + "'");
        bench::require(create.size() == 1, "no table " + from);
        const std::string head = "CREATE TABLE " + ident(from);
        // The substr below cuts by the length of head, so the stored text has to begin with
        // exactly that. For a table A, CREATE TABLE "A" (x) becomes CREATE TABLE db."B" (x).
        bench::require(create[0].rfind(head, 0) == 0, "unexpected definition of " + from);
        // Dropping a table also drops its indexes, so the index names below are free again on a
        // repeated run.
        script += "DROP TABLE " + schema + "." + ident(to) + ";\n";
        script += "CREATE TABLE " + schema + "." + ident(to) + create[0].substr(head.size()) + ";\n";
        // Origin 'c' selects indexes made by CREATE INDEX. Those behind PRIMARY KEY and UNIQUE
        // come back with the table definition and would otherwise be made twice.
        for (const auto& index : column(db, "SELECT name FROM pragma_index_list('" + from + "') WHERE origin = 'c'")) {
            std::string columns, name = "ix_" + to;
            // seqno keeps the column order of a composite index: columns a and b on table T give
            // ix_T_a_b over ("a", "b").
            for (const auto& c : column(db, "SELECT name FROM pragma_index_info('" + index + "') ORDER BY seqno")) {
                columns += (columns.empty() ? "" : ", ") + ident(c);
                name += "_" + c;
            }
            // The schema goes on the index name; SQLite takes the table name after ON unqualified
            // and looks for it in the same schema.
            script += "CREATE INDEX " + schema + "." + ident(name) + " ON " + ident(to) + " (" + columns + ");\n";
        }
        // The indexes exist already, so the insert also pays for maintaining them. SELECT * relies
        // on both tables having the same column order.
        script += "INSERT INTO " + schema + "." + ident(to) + " SELECT * FROM " + rows + ";\n";
    };
    for (const SyncPair& p : kSyncPairs) {
        script += "BEGIN;\n";
        copy("db", p.staging, p.product, "src." + ident(p.product));
        // Ends the staging transaction and opens the product one, matching the two transactions
        // per pair in runTablePhase.
        script += "COMMIT;\nBEGIN;\n";
        copy("main", p.product, p.product, "db." + ident(p.staging));
        script += "COMMIT;\n";
    }
    sqlite3_close(db);
    return script;
}

struct Side {
    double seconds = 1e300, cpuSeconds = 1e300;
    long maxRssKb = 0;
    // The three extremes are kept independently, so the best wall time and the best CPU time may
    // come from different runs.
    void add(const bench::ChildRun& run) {
        seconds = std::min(seconds, run.seconds);
        cpuSeconds = std::min(cpuSeconds, run.cpuSeconds);
        maxRssKb = std::max(maxRssKb, run.maxRssKb);
    }
};

struct Result {
    int rows;
    long long databaseBytes;
    Side ado, tool;
};

Result measure(const std::string& work, int rows, int repeat) {
    const std::string base = work + "/n" + std::to_string(rows);
    const std::string made = base + "-made";
    ProductFolderOptions options;
    options.rowsPerTable = rows;
    makeProductFolder(made, options);
    makeSourceDatabase(made + "/back/ostiv.mdb", options);  // where dbsync puts its source copy

    const std::string adoFolder = base + "-ado", toolFolder = base + "-sqlite3";
    // Two copies of one set of files give both sides the same starting data without generating it
    // twice.
    bench::copyTree(made, adoFolder);
    bench::copyTree(made, toolFolder);
    fs::remove_all(made);

    const std::string scriptFile = base + "-script.sql";
    // The temporary stream is closed at the end of this statement, so the script is fully on disk
    // before the tool reads it. Building it stays outside the measured time.
    std::ofstream(scriptFile) << sqliteScript(toolFolder + "/back/ostiv.mdb");

    Result result{rows, bench::fileBytes(adoFolder + "/data/ostiv.mdb"), {}, {}};
    // The folders are reused, so from the second run on each side drops and rebuilds the tables
    // its previous run left.
    for (int r = 0; r < repeat; ++r) {
        const auto ado = bench::runChild({bench::selfExe(), "--child", adoFolder}, adoFolder);
        bench::require(ado.ok, "table phase through the components failed");
        result.ado.add(ado);
        // The script arrives on the tool's stdin, and running in toolFolder makes its relative
        // paths resolve.
        const auto tool = bench::runChild({bench::sqlite3Tool(), "data/ostiv.mdb"}, toolFolder, scriptFile);
        bench::require(tool.ok, "sqlite3 script failed");
        result.tool.add(tool);
    }
    // Both sides must have done the whole work: every staging and product table holds the source's rows.
    for (const std::string& folder : {toolFolder, adoFolder})
        for (const SyncPair& p : kSyncPairs) {
            // Each side is checked against its own source copy rather than against the other side,
            // so the message can name the folder that differs.
            const std::string source = folder + "/back/ostiv.mdb";
            bench::require(bench::sameRows(folder + "/data/ostiv.mdb", p.product, source, p.product) &&
                               bench::sameRows(folder + "/data/db.mdb", p.staging, source, p.product),
                           folder + ": table " + p.product + " was not copied");
        }
    fs::remove_all(adoFolder);
    fs::remove_all(toolFolder);
    fs::remove(scriptFile);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::isMeasureMode(argc, argv)) return bench::measureMain(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--child") return runTablePhase(argv[2]);
    // For timing each side as a whole process: the sqlite3 side's script for a folder's source copy.
    if (argc == 3 && std::string(argv[1]) == "--print-script") {
        std::fputs(sqliteScript(argv[2]).c_str(), stdout);
        return 0;
    }

    const bench::Arguments args = bench::parseArguments(argc, argv, "bench_table_phase");

    std::printf("%s", bench::machineDescription().c_str());
    std::printf("table phase: 34 pairs, 136 statements; best of %d run(s) per side\n", args.repeat);
    std::printf("wall: elapsed time; cpu: user + system time (steadier where other work shares the disk)\n");
    std::printf("%8s %10s %11s %11s %6s %11s %11s %6s %13s %13s\n", "rows", "database", "wall comp.", "wall sqlite3",
                "ratio", "cpu comp.", "cpu sqlite3", "ratio", "peak comp.", "peak sqlite3");
    bench::WorkDir work(args.keep);
    std::vector<Result> results;
    for (int rows : args.sizes) {
        const Result r = measure(work.path(), rows, args.repeat);
        results.push_back(r);
        std::printf("%8d %10s %10.2fs %10.2fs %6.2f %10.2fs %10.2fs %6.2f %10ld kB %10ld kB\n", r.rows,
                    bench::megabytes(r.databaseBytes).c_str(), r.ado.seconds, r.tool.seconds, r.ado.seconds / r.tool.seconds,
                    r.ado.cpuSeconds, r.tool.cpuSeconds, r.ado.cpuSeconds / r.tool.cpuSeconds, r.ado.maxRssKb,
                    r.tool.maxRssKb);
        std::fflush(stdout);
    }
    if (results.size() >= 2) {
        const auto [small, large] = std::minmax_element(results.begin(), results.end(),
                                                        [](const Result& a, const Result& b) { return a.rows < b.rows; });
        std::printf("peak memory of the components, largest against smallest size: %+.1f%% (goal: within 10%%)\n",
                    100.0 * (double(large->ado.maxRssKb) / double(small->ado.maxRssKb) - 1.0));
        if (large->rows < 4 * small->rows) std::printf("note: the larger size is less than 4 times the smaller\n");
    }
    std::printf("goal: ratio at most 1.0, wall and cpu\n");
    return 0;
}
