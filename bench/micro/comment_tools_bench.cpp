// comment_list over 10,000 comments with 5,000 replies, and links_from_urls over 500 pages of
// text against pdftotext of the same file (the peer reads the text only; we read, search and link).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/automation/server.hpp"
#include "text_pages.hpp"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A file whose object n is bodies[n - 1].
std::string assemble(const std::vector<std::string>& bodies) {
    qw::testing::PdfBuilder builder;
    // PDF object numbers start at 1, so index 0 becomes object 1.
    for (std::size_t i = 0; i < bodies.size(); ++i) builder.add(static_cast<std::uint32_t>(i + 1), bodies[i]);
    return builder.build();
}

// 100 pages, each with 100 comments and 50 replies to them.
std::string commented_pdf() {
    // Each page takes 151 numbers, itself plus 150 annotations, so page p is object 3 + 151p. In
    // all that makes 10,000 comments and 5,000 replies.
    constexpr int kPages = 100, kComments = 100, kReplies = 50;
    std::vector<std::string> bodies(2);
    bodies[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    std::string kids;
    for (int p = 0; p < kPages; ++p) {
        const std::size_t page_number = bodies.size() + 1;
        // Reserves the page's number before its annotations are added; the body is filled in
        // below, once their numbers are known.
        bodies.emplace_back();
        std::string annots;
        for (int c = 0; c < kComments + kReplies; ++c) {
            const bool reply = c >= kComments;
            // Negative for ordinary comments and used only for replies: c = 100 answers comment 0,
            // c = 149 answers comment 49. Comments 50 to 99 therefore have no reply.
            const int target = c - kComments;
            // The modulo puts a reply at the same height as the comment it answers; both c = 3 and
            // c = 103 give 682. The lowest comment is at 106, still on the page.
            const double y = 700 - (c % kComments) * 6;
            // The dictionary is left open here so that /IRT can be added for a reply before the
            // closing brackets.
            std::string body = fmt::format(
                "<< /Type /Annot /Subtype /Text /Rect [72 {} 92 {}] /P {} 0 R /NM (c{}-{}) /T (Reviewer {}) "
                "/Contents (Comment {} on page {}) /M (D:20240101120000Z) /C [1 0.8 0]",
                y, y + 20, page_number, p, c, c % 7, c, p);
            if (reply) body += fmt::format(" /IRT {} 0 R", page_number + 1 + target);
            body += " >>";
            bodies.push_back(std::move(body));
            // Read after the push, so the size is the number of the annotation just added.
            annots += fmt::format("{} 0 R ", bodies.size());
        }
        bodies[page_number - 1] =
            fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [{}] >>", annots);
        kids += fmt::format("{} 0 R ", page_number);
    }
    bodies[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, kPages);
    return assemble(bodies);
}

// 500 pages of 40 lines, each line holding one web address.
std::string url_pdf() {
    constexpr int kPages = 500, kLines = 40;
    // Object 3 is the font shared by all pages, so page p is object 4 + 2p and its content stream
    // is 5 + 2p.
    std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
    std::string kids;
    for (int p = 0; p < kPages; ++p) {
        // The ' operator moves down by the 12-unit leading before it shows its string, so the
        // first line lands at 728 and the fortieth at 260.
        std::string content = "BT /F1 10 Tf 12 TL 72 740 Td\n";
        for (int l = 0; l < kLines; ++l)
            content += fmt::format("(Line {} of page {}: see https://example.com/p{}/l{} for more.) '\n", l, p, p, l);
        content += "ET";
        // The size is read before this push: the page becomes size + 1 and its stream, pushed
        // next, size + 2. For the first page that is 4 and 5. Nothing may be added between the
        // two.
        bodies.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                                     "/Resources << /Font << /F1 3 0 R >> >> /Contents {} 0 R >>",
                                     bodies.size() + 2));
        kids += fmt::format("{} 0 R ", bodies.size());
        bodies.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    }
    bodies[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, kPages);
    return assemble(bodies);
}

void BM_CommentList(benchmark::State& state) {
    qw::automation::Server server;
    if (!qw::automation::open_document_guarded(server.session, "c.pdf", std::nullopt, qw::testing::shared(commented_pdf()))) {
        state.SkipWithError("the document did not open");
        // SkipWithError only marks the run as failed and does not leave the function, so the
        // return is needed.
        return;
    }
    std::size_t count = 0;
    for (auto _ : state) {
        // The server is new and holds a single document, which is addressed as number 1.
        auto listed = server.call_tool("comment_list", json{{"doc", 1}});
        if (!listed) {
            state.SkipWithError(listed.error().fmt().c_str());
            return;
        }
        count = listed->structured()->at("count").get<std::size_t>();
    }
    state.counters["top_level"] = static_cast<double>(count);
}
BENCHMARK(BM_CommentList)->Unit(benchmark::kMillisecond);

const fs::path& url_file() {
    static const fs::path path = [] {
        const fs::path p = fs::temp_directory_path() / "qw-comment-tools-bench-urls.pdf";
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file before its path is handed out.
        std::ofstream(p, std::ios::binary) << url_pdf();
        return p;
    }();
    return path;
}

// A fresh document each time, so every run finds and links all 20,000 addresses.
void BM_LinksFromUrls(benchmark::State& state) {
    std::ifstream in(url_file(), std::ios::binary);
    // Read once, before the timing, so the iterations don't pay for disk access, though pdftotext
    // does read the file on each run.
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::size_t created = 0;
    for (auto _ : state) {
        // A second pass over the same document would meet the links made by the first. Creating
        // the server and opening the document are part of the measured time.
        qw::automation::Server server;
        if (!qw::automation::open_document_guarded(server.session, "u.pdf", std::nullopt, qw::testing::shared(bytes))) {
            state.SkipWithError("the document did not open");
            return;
        }
        auto made = server.call_tool("links_from_urls", json{{"doc", 1}});
        if (!made) {
            state.SkipWithError(made.error().fmt().c_str());
            return;
        }
        // Should be 20,000, one link for each of the 40 lines on 500 pages; a lower counter means
        // addresses were missed.
        created = made->structured()->at("created").size();
    }
    state.counters["created"] = static_cast<double>(created);
}
BENCHMARK(BM_LinksFromUrls)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PeerPdftotext(benchmark::State& state) {
    // Each iteration starts a new process, so its start-up is included in the figure; the text
    // goes to /dev/null.
    for (auto _ : state)
        if (!qw::bench::run({"pdftotext", url_file().string(), "/dev/null"})) {
            state.SkipWithError("pdftotext is not available");
            return;
        }
}
BENCHMARK(BM_PeerPdftotext)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
