// Small documents for form tests, built from object texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/serialize.hpp"

namespace qw::testing {

inline cos::Object parse(std::string_view text) {
    cos::Lexer lexer(cos::as_bytes(text));
    auto object = cos::parse_object(lexer);
    EXPECT_TRUE(object.has_value()) << text;
    return object ? std::move(*object) : cos::Object();
}

inline std::string pdf_text(const cos::Object& object) {
    cos::ByteBuffer out;
    cos::write_object(object, out);
    return std::string(out.begin(), out.end());
}

// A new document whose objects are replaced by the given texts.
struct FormDoc {
    cos::Document doc = cos::Document::new_document();

    FormDoc& set(std::uint32_t number, std::string_view text, std::uint16_t generation = 0) {
        doc.set_object(number, generation, parse(text));
        return *this;
    }
    std::string text(std::uint32_t number) const { return pdf_text(*doc.get(number)); }
};

// Page tree 1, catalog 2 with /AcroForm << /Fields fields extra >>, and page i as object 100 + i
// listing annots[i]; then the given objects.
inline FormDoc form_pages(const std::vector<std::pair<std::uint32_t, std::string>>& objects, std::string_view fields,
                          const std::vector<std::string>& annots, std::string_view extra = "") {
    FormDoc f;
    std::string kids;
    for (std::size_t i = 0; i < annots.size(); ++i) {
        kids += std::to_string(100 + i) + " 0 R ";
        f.set(static_cast<std::uint32_t>(100 + i),
              "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Annots [" + annots[i] + "] >>");
    }
    f.set(1, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(annots.size()) + " >>");
    f.set(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm << /Fields " + std::string(fields) + " " + std::string(extra) +
                 " >> >>");
    for (const auto& [n, body] : objects) f.set(n, body);
    return f;
}

// The entry as PDF text, "<none>" when missing or the object is no dictionary.
inline std::string entry_text(const cos::Document& doc, std::uint32_t number, std::string_view key) {
    const cos::Dictionary* dict = doc.get(number)->dict();
    const cos::Object* v = dict ? dict->get(key) : nullptr;
    return v ? pdf_text(*v) : "<none>";
}

}  // namespace qw::testing

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace qw::testing {

// Runs a program with an argument vector (no shell) and returns its standard output, or none when
// it cannot start or exits with a status above `max_status`.
inline std::optional<std::string> tool_output(std::vector<std::string> args, int max_status = 0) {
    const auto out = std::filesystem::temp_directory_path() /
                     ("qw_forms_tool_" + std::to_string(::getpid()) + "_" + std::to_string(std::rand()));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(out, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > max_status) return std::nullopt;
    return text.str();
}

// A saved copy of the document in the temporary folder, removed with the record.
struct SavedPdf {
    std::filesystem::path path;
    SavedPdf() = default;
    SavedPdf(const SavedPdf&) = delete;
    SavedPdf& operator=(const SavedPdf&) = delete;
    ~SavedPdf() {
        if (!path.empty()) std::filesystem::remove(path);
    }
};

inline bool save_to(const cos::Document& doc, SavedPdf& out, std::string_view stem) {
    auto saved = doc.save(cos::WriteOptions{});
    if (!saved) return false;
    const auto bytes = saved->joined();
    out.path = std::filesystem::temp_directory_path() /
               (std::string(stem) + "_" + std::to_string(::getpid()) + "_" + std::to_string(std::rand()) + ".pdf");
    std::ofstream(out.path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return true;
}

// Saves and runs qpdf --check; true when qpdf is missing.
inline bool passes_qpdf(const cos::Document& doc, std::string_view stem = "qw_forms") {
    if (!tool_output({"qpdf", "--version"})) return true;
    SavedPdf saved;
    if (!save_to(doc, saved, stem)) return false;
    return tool_output({"qpdf", "--check", saved.path.string()}).has_value();
}

}  // namespace qw::testing
