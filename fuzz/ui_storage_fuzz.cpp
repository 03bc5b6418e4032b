// Opening the desktop's storage file from arbitrary bytes; what it reads is written and read back
// unchanged (a key or value that is not UTF-8 excepted: it is written with replacement characters).
// fuzz-deps: qw::ui
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/ui/storage.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& scratch() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "qw-storage-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

bool utf8(const std::string& s) { return qw::cos::utf8_lossy(s) == s; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qw::ui::Storage;
    const std::string in = (scratch() / "in.json").string();
    const std::string out = (scratch() / "out.json").string();
    std::ofstream(in, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                static_cast<std::streamsize>(size));
    const Storage read = Storage::open(in);
    fs::remove(out);
    Storage copy = Storage::open(out);
    bool plain = true;
    for (const auto& [key, value] : read.entries()) {
        copy.set_string(key, value);
        plain = plain && utf8(key) && utf8(value);
    }
    if (!copy.flush()) __builtin_trap();
    const Storage again = Storage::open(out);
    if (plain && again.entries() != read.entries()) __builtin_trap();
    if (again.entries().size() > read.entries().size()) __builtin_trap();
    return 0;
}
