// Resolves the input as a path argument, for reading (first byte even) or writing, against a
// scratch root whose links point out of it; a result that leads outside the root aborts.
// fuzz-deps: qw::automation
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "quirewell/automation/paths.hpp"

namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path dir, root;

    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "qw-paths-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        dir = fs::canonical(pattern);
        root = dir / "r";
        fs::create_directories(root / "docs" / "deep");
        fs::create_directories(dir / "outside");
        fs::create_directories(dir / "rx");
        std::ofstream(root / "a.pdf") << "x";
        std::ofstream(dir / "x.pdf") << "x";
        fs::create_directory_symlink(dir / "outside", root / "out");
        fs::create_directory_symlink("..", root / "up");
        fs::create_symlink(dir / "outside" / "p.pdf", root / "dangling.pdf");
        fs::create_symlink("../outside/q.pdf", root / "docs" / "rel.pdf");
        fs::create_symlink("deep/later.pdf", root / "docs" / "inner.pdf");
        fs::create_symlink("loop2", root / "loop1");
        fs::create_symlink("loop1", root / "loop2");
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

// Where a write to `path` lands must be inside the root: every existing prefix resolves inside it,
// and no prefix is a link that leads nowhere (the write would create its target).
bool lands_inside(const fs::path& path, const fs::path& root) {
    fs::path prefix;
    for (const fs::path& part : path) {
        prefix /= part;
        struct stat st{};
        if (::lstat(prefix.c_str(), &st) != 0) continue;
        std::error_code error;
        const fs::path real = fs::canonical(prefix, error);
        if (error) {
            if (S_ISLNK(st.st_mode)) return false;
            continue;
        }
        // Prefixes above the root are its ancestors; only those at or below it must stay inside.
        if (std::distance(prefix.begin(), prefix.end()) >= std::distance(root.begin(), root.end()) &&
            !qw::automation::is_inside(real, root))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Scratch scratch;
    if (size == 0) return 0;
    const bool writing = data[0] & 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    auto resolved = qw::automation::resolve_path(scratch.root, text, writing);
    if (!resolved) {
        if (!resolved.error().is_failed() || resolved.error().fmt().empty()) __builtin_trap();
        return 0;
    }
    if (!qw::automation::is_inside(*resolved, scratch.root)) __builtin_trap();
    if (!lands_inside(*resolved, scratch.root)) __builtin_trap();
    if (!writing) {
        std::error_code error;
        const fs::path real = fs::canonical(*resolved, error);
        if (error || real != *resolved) __builtin_trap();
    }
    return 0;
}
