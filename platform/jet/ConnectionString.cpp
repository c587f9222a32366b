/*
 * Turns connection-string text into an ordered list of keyword and value pairs, answers lookups on
 * that list and writes it back as text. Parsing undoes the "==" and quote escapes, so the pairs
 * hold plain text, and toString puts the escapes back, with quoteValue doing so for the values.
 * The named getters all go through get, so they share its rules on letter case and on repeated
 * keywords.
 */
#include "jet/Jet.h"
#include "jet/Messages.h"

#include <strings.h>

namespace jet {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trim(const std::string& s)
{
    // The kept text is the half-open range b to e. A string of blanks ends with b equal to e and
    // gives an empty result.
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool sameKeyword(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

ConnectionString ConnectionString::parse(const std::string& text)
{
    ConnectionString result;
    std::size_t i = 0;
    const std::size_t n = text.size();
    // Each pass reads one "keyword=value" part and leaves i behind its semicolon or at the end.
    // The part "a==b=1" gives the keyword "a=b" and the value "1".
    while (i < n) {
        // Keyword: up to the first single "="; "==" stands for a literal "=".
        std::string keyword;
        bool haveEquals = false;
        while (i < n) {
            char c = text[i];
            if (c == '=') {
                if (i + 1 < n && text[i + 1] == '=') {
                    keyword += '=';
                    i += 2;
                    continue;
                }
                haveEquals = true;
                ++i;
                break;
            }
            if (c == ';')
                break;
            keyword += c;
            ++i;
        }
        keyword = trim(keyword);
        // Text without an "=" is an error, but a blank part is skipped, so "a=1;;b=2" and a
        // closing semicolon both parse.
        if (!haveEquals) {
            if (!keyword.empty())
                throw Error(Messages::badConnectionString());
            ++i;  // an empty part between semicolons
            continue;
        }
        if (keyword.empty())
            throw Error(Messages::badConnectionString());

        while (i < n && isBlank(text[i]))
            ++i;
        std::string value;
        // Inside quotes, semicolons and outer blanks belong to the value, and a doubled quote
        // stands for one: 'it''s' is read as it's. The other kind of quote is plain text.
        if (i < n && (text[i] == '"' || text[i] == '\'')) {
            const char quote = text[i++];
            bool closed = false;
            while (i < n) {
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value += text[i++];
            }
            if (!closed)
                throw Error(Messages::badConnectionString());
            // Only blanks may stand between the closing quote and the semicolon; other text there
            // is an error.
            while (i < n && isBlank(text[i]))
                ++i;
            if (i < n && text[i] != ';')
                throw Error(Messages::badConnectionString());
        } else {
            // An unquoted value runs to the next semicolon, so an "=" or a quote further inside it
            // is kept as it stands.
            std::size_t start = i;
            while (i < n && text[i] != ';')
                ++i;
            value = trim(text.substr(start, i - start));
        }
        if (i < n)
            ++i;  // the ";"
        result.pairs.emplace_back(keyword, value);
    }
    return result;
}

std::optional<std::string> ConnectionString::get(const std::string& keyword) const
{
    // For a repeated keyword the last value wins, except for "Provider", where the first does:
    // "Data Source=a;Data Source=b" gives "b".
    std::optional<std::string> found;
    const bool firstWins = sameKeyword(keyword, "Provider");
    for (const auto& [k, v] : pairs) {
        if (!sameKeyword(k, keyword))
            continue;
        found = v;
        if (firstWins)
            break;
    }
    return found;
}

std::string ConnectionString::provider() const
{
    return get("Provider").value_or("");
}

std::string ConnectionString::dataSource() const
{
    return get("Data Source").value_or("");
}

std::string ConnectionString::password() const
{
    return get("Jet OLEDB:Database Password").value_or("");
}

bool ConnectionString::persistSecurityInfo() const
{
    std::string v = get("Persist Security Info").value_or("");
    // Other texts, "1" among them, count as false.
    return sameKeyword(v, "True") || sameKeyword(v, "Yes");
}

std::string ConnectionString::toString(bool withPassword) const
{
    std::string out;
    for (const auto& [k, v] : pairs) {
        // Every pair with this keyword is dropped, so a repeated password does not stay behind in
        // the text.
        if (!withPassword && sameKeyword(k, "Jet OLEDB:Database Password"))
            continue;
        // Testing the output rather than the position avoids a leading semicolon when the first
        // pair was skipped.
        if (!out.empty())
            out += ';';
        for (char c : k) {
            out += c;
            if (c == '=')
                out += '=';
        }
        out += '=';
        out += quoteValue(v);
    }
    return out;
}

std::string ConnectionString::quoteValue(const std::string& value)
{
    // A leading "=" would be read back as the "==" escape of the keyword before it.
    bool needs = value.find_first_of(";\"'") != std::string::npos ||
                 (!value.empty() && (isBlank(value.front()) || isBlank(value.back()) || value.front() == '='));
    if (!needs)
        return value;
    // Single quotes are chosen only if the value holds double quotes and no single ones, which
    // spares the doubling. With both kinds present, double quotes are used and the inner double
    // quotes are doubled below.
    const char quote = value.find('"') == std::string::npos ? '"' : (value.find('\'') == std::string::npos ? '\'' : '"');
    std::string out(1, quote);
    for (char c : value) {
        out += c;
        if (c == quote)
            out += quote;
    }
    out += quote;
    return out;
}

}  // namespace jet
