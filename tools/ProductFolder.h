// The product-folder maker: a product folder of the shop application with its databases, and source
// databases to synchronise from, filled with made-up but plausible shop data. For the demo, the tests
// and the benchmarks.
#pragma once

#include <array>
#include <string>

struct ProductFolderOptions {
    int rowsPerTable = 20;                  // rows of each of the 34 tables
    std::string password = "qodratvhl4829"; // the database password of every file made
    unsigned seed = 1;                      // same seed, same rows
};

// One table pair of the synchronisation: the staging table in data/db.mdb and the product table of
// the same rows in data/ostiv.mdb and in a source database. Listed in the order the tables are copied.
struct SyncPair {
    const char* staging;
    const char* product;
};

inline constexpr std::array<SyncPair, 34> kSyncPairs{{
    {"cgd", "cgdz"},       {"cgdx", "cgdx"},
    {"cp", "cp"},          {"lb", "lb"},
    {"xl", "xl"},          {"jrjcx", "jrjcx"},
    {"jrjcxh", "jrjcxh"},  {"jrjcz", "jrjcz"},
    {"jrjczh", "jrjczh"},  {"khall", "kh"},
    {"mdgl", "mdgl"},      {"sk", "sk"},
    {"tx", "tx"},          {"xsdx", "xsdx"},
    {"xsdz", "xsdz"},      {"yjcxsr", "yjcxsr"},
    {"yjcxsryh", "yjcxsryh"},         {"yjcxsrtlbm", "yjcxsrtlbm"},
    {"yjcxsrtlbmyh", "yjcxsrtlbmyh"}, {"yybf", "yybf"},
    {"bfgk", "bfgk"},      {"hypx", "hypx"},
    {"zxhypx", "zxhypx"},  {"jtcy", "jtcy"},
    {"khcyzb", "khcyzb"},  {"khgj", "khgj"},
    {"khjt", "khjt"},      {"khmbgh", "khmbgh"},
    {"todayrt", "todayrt"},{"txjhrw", "txjhrw"},
    {"txjtjh", "txjtjh"},  {"xglx", "xglx"},
    {"yhqx", "yhqx"},      {"zwzc", "zwzc"},
}};

// The one row of table yh (fields yhname, yhpass) in each kind of database made here.
struct RegisteredUser {
    const char* name;
    const char* password;
};
inline constexpr RegisteredUser kProductUser{"管理员", "admin123"};  // in data/ostiv.mdb
inline constexpr RegisteredUser kSourceUser{"店长", "8888"};         // in every source database

// Makes `folder` (created if missing; refused when it exists and is not an empty folder):
//   ostiv.exe      a stand-in for the application's main program
//   data/ostiv.mdb the product database: yh with kProductUser, and the 34 product tables
//   data/db.mdb    the staging database: the 34 staging tables, holding the product tables' rows
//                  (as a previous synchronisation leaves them)
//   back/          empty
// Throws std::runtime_error (or jet::Error from the engine) on failure; the password is never in a message.
void makeProductFolder(const std::string& folder, const ProductFolderOptions& options);

// Makes a source database at `file` (its folder is created if missing; refused when `file` exists):
// yh with kSourceUser and the 34 product tables, with rows other than those of a product folder of the
// same seed.
void makeSourceDatabase(const std::string& file, const ProductFolderOptions& options);
