// Feeds files to a fuzz target's entry point outside libFuzzer, so committed seeds and past crashes
// run as ordinary tests. Arguments are files or folders (read one level deep, in name order), or
// "--listed ROOT LIST": the files LIST names, one a line relative to ROOT, skipped when ROOT is absent.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (std::string_view(argv[i]) == "--listed" && i + 2 < argc) {
            const fs::path root = argv[i + 1];
            std::ifstream list(argv[i + 2]);
            i += 2;
            if (!fs::is_directory(root, ec)) {
                std::fprintf(stderr, "%s is absent: its listed files are skipped\n", root.c_str());
                continue;
            }
            for (std::string line; std::getline(list, line);)
                if (!line.empty() && line[0] != '#' && fs::is_regular_file(root / line, ec)) files.push_back(root / line);
            continue;
        }
        if (fs::is_directory(argv[i], ec)) {
            for (const auto& e : fs::directory_iterator(argv[i], ec))
                if (e.is_regular_file()) files.push_back(e.path());
        } else if (fs::is_regular_file(argv[i], ec)) {
            files.emplace_back(argv[i]);
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.eof() && in.fail()) {
            std::fprintf(stderr, "cannot read %s\n", f.c_str());
            return 1;
        }
        std::fprintf(stderr, "replaying %s (%zu bytes)\n", f.c_str(), bytes.size());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::fprintf(stderr, "%zu inputs replayed\n", files.size());
    return 0;
}
