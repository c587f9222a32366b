// Any text as an OLE DB connection string: parsed or refused with the engine's error, and what parses
// prints back to text that parses to the same pairs.
#include "jet/Jet.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const auto parsed = jet::ConnectionString::parse(text);
        (void)parsed.provider();
        (void)parsed.dataSource();
        (void)parsed.password();
        (void)parsed.persistSecurityInfo();
        const auto again = jet::ConnectionString::parse(parsed.toString());
        if (again.toString() != parsed.toString()) std::abort();
        (void)parsed.toString(false);
    } catch (const jet::Error&) {
    }
    (void)jet::ConnectionString::quoteValue(text);
    return 0;
}
