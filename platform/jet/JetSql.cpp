/*
 * Recognises three fixed statement shapes by word count and keyword position instead of a full
 * grammar. JetSql::parse splits the text into words, picks the shape and hands each table word to
 * parseTable, which separates the database from the table and has namePart check both. The helpers
 * report failure with an empty optional, and parse turns that, like an unknown shape, into a
 * syntax error quoting the whole statement.
 */
#include "jet/JetSql.h"

#include "jet/Jet.h"
#include "jet/Messages.h"

#include <strings.h>
#include <vector>

namespace jet {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Words split at blanks; a bracketed part may hold blanks.
std::optional<std::vector<std::string>> words(const std::string& text)
{
    // "select * from [a b].[T]" gives four words, the last being "[a b].[T]". A bracket still open
    // at the end gives no result at all.
    std::vector<std::string> out;
    std::string word;
    bool inBracket = false;
    for (char c : text) {
        if (inBracket) {
            word += c;
            if (c == ']')
                inBracket = false;
        } else if (isBlank(c)) {
            if (!word.empty())
                out.push_back(std::move(word));
            word.clear();
        } else {
            if (c == '[')
                inBracket = true;
            word += c;
        }
    }
    if (inBracket)
        return std::nullopt;
    if (!word.empty())
        out.push_back(std::move(word));
    return out;
}

bool is(const std::string& word, const char* keyword)
{
    return strcasecmp(word.c_str(), keyword) == 0;
}

// A name part: "[x]" unwrapped, or bare; no brackets or control characters inside.
std::optional<std::string> namePart(const std::string& part)
{
    // The outer brackets go first, so a bracket found afterwards is a stray one, as in "[a]b".
    // Both "[]" and an empty part are refused.
    std::string name = part;
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (name.empty())
        return std::nullopt;
    // Reading the bytes as unsigned keeps UTF-8 bytes from turning negative and passing for
    // control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '[' || c == ']')
            return std::nullopt;
    return name;
}

}  // namespace

std::optional<TableRef> JetSql::parseTable(const std::string& word)
{
    std::string::size_type split = std::string::npos;
    // A bracketed table is found by its own "[", so dots inside it do not split: "[a.b]" is the
    // table "a.b" alone. Otherwise the last dot splits, and "C:\a.mdb.T" gives the database
    // "C:\a.mdb" and the table "T".
    if (!word.empty() && word.back() == ']') {
        std::string::size_type open = word.rfind('[');
        if (open == std::string::npos)
            return std::nullopt;
        if (open > 0) {
            if (word[open - 1] != '.')
                return std::nullopt;
            split = open - 1;
        }
    } else {
        split = word.rfind('.');
    }
    TableRef ref;
    auto table = namePart(split == std::string::npos ? word : word.substr(split + 1));
    if (!table)
        return std::nullopt;
    ref.table = *table;
    if (split != std::string::npos) {
        auto database = namePart(word.substr(0, split));
        if (!database)
            return std::nullopt;
        ref.database = *database;
    }
    return ref;
}

JetStatement JetSql::parse(const std::string& text)
{
    auto w = words(text);
    auto bad = [&]() -> Error { return Error(Messages::syntaxError(text)); };
    if (!w)
        throw bad();
    const std::vector<std::string>& v = *w;
    JetStatement st;
    std::optional<TableRef> a, b;
    // The exact word count is part of each match, so a statement with a further clause ends as a
    // syntax error.
    if (v.size() == 4 && is(v[0], "select") && v[1] == "*" && is(v[2], "from")) {
        st.kind = JetStatement::Kind::Select;
        a = parseTable(v[3]);
    } else if (v.size() == 3 && is(v[0], "drop") && is(v[1], "table")) {
        st.kind = JetStatement::Kind::DropTable;
        a = parseTable(v[2]);
    } else if (v.size() == 6 && is(v[0], "select") && v[1] == "*" && is(v[2], "into") && is(v[4], "from")) {
        st.kind = JetStatement::Kind::SelectInto;
        a = parseTable(v[3]);
        b = parseTable(v[5]);
        if (!b)
            throw bad();
        st.source = *b;
    } else {
        throw bad();
    }
    if (!a)
        throw bad();
    st.target = *a;
    return st;
}

}  // namespace jet
