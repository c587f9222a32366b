#include "jet/TableCopy.h"

#include "jet/Identifier.h"
#include "jet/Jet.h"
#include "jet/SqliteDb.h"

#include <map>
#include <vector>

namespace jet {

namespace {

// One source column in the form CREATE TABLE needs. The default is SQL expression text, not an
// evaluated value, and is absent when the column declares none.
struct Column {
    std::string name;
    std::string type;
    bool notNull = false;
    std::optional<std::string> defaultValue;
    int pk = 0;  // position in the primary key, 0 when not in it
    std::string collation;
    bool autoIncrement = false;
};

bool isWordChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool plainName(const std::string& name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (!isWordChar(c))
            return false;
    return true;
}

// A declared type as SQLite's grammar gives it: words, then at most one "(n)" or "(n, m)" of signed
// numbers ("VARCHAR(50)", "DECIMAL(10, 2)", "INTEGER"); nothing that could close the column early.
bool plainType(const std::string& type)
{
    std::size_t i = 0;
    const std::size_t n = type.size();
    // For "DECIMAL(10, 2)" this stops at index 7, the parenthesis; "INTEGER" and an empty type run
    // to the end and pass.
    while (i < n && (isWordChar(type[i]) || type[i] == ' '))
        ++i;
    if (i == n)
        return true;
    if (type[i] != '(' || type.back() != ')')
        return false;
    int numbers = 0;
    for (++i; i < n - 1; ++i) {
        char c = type[i];
        // Counts commas, not numbers: "(10, 2)" reaches 1 and passes, "(1,2,3)" reaches 2 and is
        // refused.
        if (c == ',' && ++numbers > 1)
            return false;
        if (!(c == ',' || c == ' ' || c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

[[noreturn]] void refuse(const std::string& table)
{
    throw Error("The database engine cannot copy table '" + table + "': its definition is not supported.");
}

std::vector<Column> columnsOf(SqliteDb& db, const std::string& schema, const std::string& table)
{
    std::vector<Column> columns;
    SqliteStatement info(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1, ?2) ORDER BY cid");
    info.bind(1, table);
    info.bind(2, schema);
    while (info.step()) {
        Column c;
        c.name = info.text(0);
        c.type = info.text(1);
        c.notNull = sqlite3_column_int(info.get(), 2) != 0;
        // SQL NULL here means no DEFAULT clause; an explicit DEFAULT NULL comes back as the text
        // "NULL".
        if (sqlite3_column_type(info.get(), 3) != SQLITE_NULL)
            c.defaultValue = info.text(3);
        c.pk = sqlite3_column_int(info.get(), 4);
        const char* collation = nullptr;
        int autoinc = 0;
        if (sqlite3_table_column_metadata(db.get(), schema.c_str(), table.c_str(), c.name.c_str(), nullptr,
                                          &collation, nullptr, nullptr, &autoinc) == SQLITE_OK) {
            c.collation = collation ? collation : "";
            c.autoIncrement = autoinc != 0;
        }
        if (!plainType(c.type) || (!c.collation.empty() && !plainName(c.collation)))
            refuse(table);
        columns.push_back(std::move(c));
    }
    if (columns.empty())
        refuse(table);
    return columns;
}

bool nameTaken(SqliteDb& db, const std::string& schema, const std::string& name)
{
    SqliteStatement s(db, "SELECT 1 FROM " + quoteQualified(schema, "sqlite_schema") + " WHERE name = ?1 COLLATE NOCASE");
    s.bind(1, name);
    return s.step();
}

std::string freeIndexName(SqliteDb& db, const std::string& schema, const std::string& wanted)
{
    if (!nameTaken(db, schema, wanted))
        return wanted;
    // Numbering starts at 2: if "ByDate" and "ByDate_2" are taken, the result is "ByDate_3".
    for (int n = 2;; ++n) {
        std::string name = wanted + "_" + std::to_string(n);
        if (!nameTaken(db, schema, name))
            return name;
    }
}

// CREATE INDEX statements for the source's indexes, on the target table. Partial and expression
// indexes have no column list to rebuild them from and are left out.
std::vector<std::string> indexesFor(SqliteDb& db, const std::string& sourceSchema, const std::string& sourceTable,
                                    const std::string& targetSchema, const std::string& targetTable)
{
    struct Index {
        std::string name;
        bool unique;
        std::string origin;
    };
    std::vector<Index> found;
    {
        SqliteStatement list(db, "SELECT name, \"unique\", origin, partial FROM pragma_index_list(?1, ?2) ORDER BY seq DESC");
        list.bind(1, sourceTable);
        list.bind(2, sourceSchema);
        while (list.step()) {
            std::string origin = list.text(2);
            if (origin == "pk" || sqlite3_column_int(list.get(), 3) != 0)
                continue;
            found.push_back({list.text(0), sqlite3_column_int(list.get(), 1) != 0, origin});
        }
    }
    std::vector<std::string> statements;
    int uniqueCount = 0;
    for (const Index& index : found) {
        std::string columns;
        bool usable = true;
        SqliteStatement xinfo(db, "SELECT cid, name, \"desc\", coll FROM pragma_index_xinfo(?1, ?2) WHERE key = 1 ORDER BY seqno");
        xinfo.bind(1, index.name);
        xinfo.bind(2, sourceSchema);
        while (xinfo.step()) {
            if (sqlite3_column_int(xinfo.get(), 0) < 0) {
                usable = false;
                break;
            }
            std::string collation = xinfo.text(3);
            if (!plainName(collation))
                refuse(sourceTable);
            if (!columns.empty())
                columns += ", ";
            columns += quoteIdentifier(xinfo.text(1)) + " COLLATE " + quoteIdentifier(collation) +
                       (sqlite3_column_int(xinfo.get(), 2) ? " DESC" : "");
        }
        if (!usable || columns.empty())
            continue;
        std::string wanted = index.origin == "c" ? index.name : targetTable + "_unique" + std::to_string(++uniqueCount);
        std::string name = freeIndexName(db, targetSchema, wanted);
        statements.push_back(std::string("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX " +
                             quoteQualified(targetSchema, name) + " ON " +
                             quoteIdentifier(targetTable) + " (" + columns + ")");
    }
    return statements;
}

}  // namespace

void TableCopy::copy(SqliteDb& db, const std::string& sourceSchema, const std::string& sourceTable,
                     const std::string& targetSchema, const std::string& targetTable)
{
    const std::vector<Column> columns = columnsOf(db, sourceSchema, sourceTable);
    std::map<int, std::string> keyColumns;
    bool autoIncrement = false;
    for (const Column& c : columns) {
        if (c.pk > 0)
            keyColumns[c.pk] = c.name;
        autoIncrement = autoIncrement || c.autoIncrement;
    }

    std::string create = "CREATE TABLE " + quoteQualified(targetSchema, targetTable) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        if (i > 0)
            create += ", ";
        create += quoteIdentifier(c.name);
        if (!c.type.empty())
            create += " " + c.type;
        if (autoIncrement && c.pk == 1 && keyColumns.size() == 1)
            create += " PRIMARY KEY AUTOINCREMENT";
        if (c.notNull)
            create += " NOT NULL";
        if (c.defaultValue)
            create += " DEFAULT (" + *c.defaultValue + ")";
        if (!c.collation.empty() && c.collation != "BINARY")
            create += " COLLATE " + quoteIdentifier(c.collation);
    }
    if (!keyColumns.empty() && !(autoIncrement && keyColumns.size() == 1)) {
        create += ", PRIMARY KEY (";
        bool first = true;
        for (const auto& [position, name] : keyColumns) {
            create += (first ? "" : ", ") + quoteIdentifier(name);
            first = false;
        }
        create += ")";
    }
    create += ")";

    const std::vector<std::string> indexes = indexesFor(db, sourceSchema, sourceTable, targetSchema, targetTable);
    db.exec(create);
    // Indexes first and no column list: the target then matches the source so closely that SQLite
    // copies the records and index entries as they are instead of decoding and re-sorting them.
    for (const std::string& index : indexes)
        db.exec(index);
    db.exec("INSERT INTO " + quoteQualified(targetSchema, targetTable) + " SELECT * FROM " +
            quoteQualified(sourceSchema, sourceTable));
}

}  // namespace jet
