// Any bytes as a database file: opened and read, or refused with one of the engine's errors.
#include "jet/Jet.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The folder is made on the first call and shared by all later inputs of the process.
std::string scratchFolder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/fuzz_open.XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) std::abort();
        return std::string(made);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = scratchFolder() + "/ostiv.mdb";
    // Mode "wb" truncates, so no bytes of an earlier input remain.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    try {
        jet::Connection connection(path, "qodratvhl4829");
        for (const char* table : {"yh", "cp"}) {
            // The inner try lets the second table be read even when the first fails.
            try {
                auto rows = connection.query(std::string("select * from ") + table);
                // The limit of 100 rows keeps one input from taking too long.
                for (int n = 0; n < 100 && !rows->eof(); ++n, rows->next())
                    for (std::size_t c = 0; c < rows->columns().size(); ++c) (void)rows->value(c);
            } catch (const jet::Error&) {
            }
        }
    } catch (const jet::Error&) {
    }
    // The connection has been closed by now, at the end of the try block.
    std::remove(path.c_str());
    return 0;
}
