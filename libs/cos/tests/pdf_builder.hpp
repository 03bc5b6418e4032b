// Writes small PDF files from object bodies, with correct offsets, for tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quirewell/cos/object.hpp"
#include "quirewell/cos/serialize.hpp"

namespace qw::cos {

// Test failures show objects in PDF syntax.
inline void PrintTo(const Object& object, std::ostream* os) {
    ByteBuffer b;
    write_object(object, b);
    *os << std::string(b.begin(), b.end());
}

}  // namespace qw::cos

namespace qw::testing {

struct PdfBuilder {
    std::string header = "%PDF-1.7\n";
    // The map keeps the numbers in ascending order, which build() relies on: bodies are written in
    // that order and the last key gives the highest number.
    std::map<std::uint32_t, std::string> objects;  // number -> text between "obj" and "endobj"
    std::string trailer = "/Root 1 0 R";            // trailer dictionary body, /Size is added
    bool write_xref = true;

    PdfBuilder& add(std::uint32_t number, std::string body) {
        objects[number] = std::move(body);
        return *this;
    }

    // A minimal valid document: catalog 1, pages 2, one page 3.
    static PdfBuilder minimal() {
        PdfBuilder b;
        b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
        return b;
    }

    std::string build(std::map<std::uint32_t, std::uint64_t>* offsets_out = nullptr) const {
        std::string out = header;
        std::map<std::uint32_t, std::uint64_t> offsets;
        for (const auto& [num, body] : objects) {
            // Taken before the body is appended, so it is the position of the number that opens
            // the header; with the default nine-byte header the first object starts at 9.
            offsets[num] = out.size();
            out += fmt::format("{} 0 obj\n{}\nendobj\n", num, body);
        }
        // One past the highest number, not a count: objects 1, 3 and 6 give 7, and the numbers
        // between get free rows below.
        std::uint32_t size = objects.empty() ? 1 : objects.rbegin()->first + 1;
        // Without the table there is no trailer, startxref or %%EOF either, so the trailer field
        // goes unused and a loader has to find the objects by scanning.
        if (write_xref) {
            std::uint64_t xref_at = out.size();
            // Table rows must be exactly twenty bytes, the space before the newline included,
            // since readers find a row by multiplying.
            out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", size);
            for (std::uint32_t n = 1; n < size; ++n) {
                auto it = offsets.find(n);
                if (it == offsets.end())
                    out += "0000000000 00000 f \n";
                else
                    out += fmt::format("{:010} 00000 n \n", it->second);
            }
            out += fmt::format("trailer\n<< /Size {} {} >>\nstartxref\n{}\n%%EOF\n", size, trailer, xref_at);
        }
        if (offsets_out) *offsets_out = offsets;
        return out;
    }
};

inline cos::SharedBytes shared(const std::string& s) {
    return cos::make_shared_bytes(std::vector<std::uint8_t>(s.begin(), s.end()));
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

inline bool have_tool(const char* name) {
    return std::system(fmt::format("command -v {} >/dev/null 2>&1", name).c_str()) == 0;
}

// Standard output of a shell command; its exit status goes to *status.
inline std::string command_output(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    // *status stays as the caller set it when no pipe could be opened.
    if (!pipe) return out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    // pclose gives a wait status, so callers take the exit code out with WEXITSTATUS.
    const int rc = ::pclose(pipe);
    if (status) *status = rc;
    return out;
}

}  // namespace qw::testing
