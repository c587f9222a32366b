// Any text as a Jet statement: taken apart or refused with a syntax error, never a crash.
#include "jet/JetSql.h"
#include "jet/Jet.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const auto statement = jet::JetSql::parse(text);
        (void)statement.target.table.size();
    } catch (const jet::Error&) {
    }
    (void)jet::JetSql::parseTable(text);
    return 0;
}
