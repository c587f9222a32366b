// make-product-folder <folder> [--rows N] [--password P] [--seed S] [--source <file>]
// Makes a product folder with its databases and, with --source, a source database to synchronise from.
#include "ProductFolder.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Returns the exit status so that main can write `return usage();`: 2 means a bad command line, 1
// a failure while making the files.
int usage() {
    std::fprintf(stderr,
                 "usage: make-product-folder <folder> [--rows N] [--password P] [--seed S] [--source <file>]\n"
                 "  <folder>         made anew (refused when it exists and is not empty)\n"
                 "  --rows N         rows per table (default 20)\n"
                 "  --password P     database password of every file made (default: the application's)\n"
                 "  --seed S         same seed, same rows (default 1)\n"
                 "  --source <file>  also make a source database there\n");
    return 2;
}

// Gives a value only when the whole text is a decimal number that fits T; empty text, a leading
// space or plus sign, and overflow give nullopt. A minus sign is accepted for int but not for
// unsigned, so `--seed -1` is refused here.
template <typename T>
std::optional<T> parseNumber(std::string_view text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops without an error at the first character that doesn't fit: "20x" yields 20
    // with end at the x, and only the comparison with the text's end refuses it.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    ProductFolderOptions options;
    std::string folder, source;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option given last without its value matches no branch below and ends in usage().
        const bool hasValue = i + 1 < argc;
        if (arg == "--rows" && hasValue) {
            auto n = parseNumber<int>(argv[++i]);
            // Zero rows are allowed; a negative count parses as an int, so it is refused here.
            if (!n || *n < 0) return usage();
            options.rowsPerTable = *n;
        } else if (arg == "--seed" && hasValue) {
            auto n = parseNumber<unsigned>(argv[++i]);
            if (!n) return usage();
            options.seed = *n;
        } else if (arg == "--password" && hasValue) {
            options.password = argv[++i];
        } else if (arg == "--source" && hasValue) {
            source = argv[++i];
        } else if (!arg.starts_with("--") && folder.empty()) {
            folder = arg;
        } else {
            return usage();
        }
    }
    // Still empty when only options were given.
    if (folder.empty()) return usage();

    try {
        makeProductFolder(folder, options);
        std::printf("Product folder: %s (%d rows per table)\n", folder.c_str(), options.rowsPerTable);
        std::printf("  registered user of data/ostiv.mdb: %s / %s\n", kProductUser.name, kProductUser.password);
        if (!source.empty()) {
            // Takes the same options, so row count, password and seed apply to both.
            makeSourceDatabase(source, options);
            std::printf("Source database: %s\n", source.c_str());
            std::printf("  registered user: %s / %s\n", kSourceUser.name, kSourceUser.password);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-product-folder: %s\n", e.what());
        return 1;
    }
    return 0;
}
