// Every engine save and signing over the corpus's signed files, intact and with a damaged last
// update: each refuses and leaves its target as it was, or keeps the signed file as the output's
// first bytes with its valid signatures valid. Only a full rewrite asked for by name may break them,
// and then it says which.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "../../sign/tests/signing_fixtures.hpp"
#include "quirewell/test_support/signed_sweep.hpp"
#include "quirewell/engine/actions.hpp"
#include "session_fixture.hpp"

namespace qw::engine {
namespace {

using namespace qw::engine::testing;

// One way of writing a document: run gets the open session, the document id and the target path,
// and returns the save report or the error it was refused with.
struct Write {
    const char* name;
    bool onto_input;  // the target is the opened file itself
    std::function<Result<SaveReport>(Session&, DocId, const std::string&)> run;
};

// Runs each corpus file through each row of the table in a fresh directory and session, so an
// in-place write cannot become the input of the next row. Both outcomes are allowed: sweep_failure
// is asked either way, and only the kind of error is fixed.
TEST(SignedSweep, EveryWriteKeepsTheSignaturesOrRefuses) {
    const auto cases = qw::testing::signed_corpus_cases();
    if (cases.empty()) GTEST_SKIP() << "no signed corpus or no pdfsig";
    const sign::test::TestId& signer = sign::test::test_id("p256");
    // Some rows make the same call under two names, because the target decides what is tested:
    // sign_to_file runs once towards a new file and once onto the opened one.
    const std::vector<Write> writes = {
        {"save in place", true, [](Session& s, DocId id, const std::string&) { return s.save_in_place(id, SaveMode::Incremental); }},
        {"save as", false,
         [](Session& s, DocId id, const std::string& to) { return s.save_as(id, to, s.default_save_mode(id, to)); }},
        {"save a copy", false,
         [](Session& s, DocId id, const std::string& to) { return s.save_copy(id, to, s.default_save_mode(id, to)); }},
        {"batch output", false,
         [](Session& s, DocId id, const std::string& to) { return s.save_copy(id, to, SaveMode::FullUnlessSigned); }},
        {"batch output onto the input", true,
         [](Session& s, DocId id, const std::string& to) { return s.save_copy(id, to, SaveMode::FullUnlessSigned); }},
        {"recognition output", false,
         [](Session& s, DocId id, const std::string& to) { return s.save_copy(id, to, SaveMode::Incremental); }},
        {"sign to a new file", false,
         [&](Session& s, DocId id, const std::string& to) { return s.sign_to_file(id, signer.id, {}, to); }},
        {"sign in place", true,
         [&](Session& s, DocId id, const std::string& to) { return s.sign_to_file(id, signer.id, {}, to); }},
    };
    std::size_t refused = 0, kept = 0;
    for (const auto& c : cases) {
        for (const Write& w : writes) {
            TempDir dir;
            const std::string input = dir.file("in.pdf");
            write_file(input, c.bytes);
            const std::string target = w.onto_input ? input : dir.file("out.pdf");
            // What the target holds before the write: the input's bytes when writing onto it, or
            // nullopt because out.pdf does not exist yet.
            const std::optional<std::string> before = w.onto_input ? std::optional(c.bytes) : std::nullopt;
            Session s;
            s.render_workers = 1;
            auto id = s.open("in.pdf", input, shared(c.bytes), std::nullopt);
            ASSERT_TRUE(id) << c.name;
            // A document that opens without an edit state gets no change and is written as opened.
            // For the others the new title gives the save something to write.
            if (s.find(*id)->edit_state()) {
                ASSERT_TRUE(s.apply(*id, SetInfo{"Title", "Swept"})) << c.name;
            }
            const auto wrote = w.run(s, *id, target);
            // A refusal must be the signed-rewrite one; without this check a write that failed for
            // some other reason would count as a correct refusal.
            if (!wrote) {
                EXPECT_EQ(wrote.error().kind, Error::Kind::SignedRewrite)
                    << c.name << ", " << w.name << ": " << to_string(wrote.error());
            }
            EXPECT_EQ(qw::testing::sweep_failure(c, target, before, !wrote), "") << c.name << ", " << w.name;
            ++(wrote ? kept : refused);
        }
        // By name, the whole file is written and every signature it breaks is named.
        TempDir dir;
        Session s;
        auto id = s.open("in.pdf", std::nullopt, shared(c.bytes), std::nullopt);
        ASSERT_TRUE(id);
        // Files without an edit state are left out of the rewrite check; their other writes were
        // already swept above.
        if (!s.find(*id)->edit_state()) continue;
        const auto full = s.save_copy(*id, dir.file("full.pdf"), SaveMode::Rewrite);
        ASSERT_TRUE(full) << c.name << ": " << to_string(full.error());
        EXPECT_FALSE(full->invalidated.empty()) << c.name;
    }
    std::printf("signed sweep: %zu files, %zu writes kept the signatures, %zu refused\n", cases.size(), kept, refused);
    // A run where everything was refused, or nothing was, could pass the checks in the loop, so
    // both outcomes must turn up in the corpus.
    EXPECT_GT(kept, 0u);
    EXPECT_GT(refused, 0u);
}

// The edits that take a signature field out (the flatten step the desktop's action job and the
// server run, deleting the field) leave the file signed: every write still refuses or keeps the
// signed file first, and names each signature it no longer shows.
TEST(SignedSweep, TakingASignatureFieldOutStillKeepsTheSignedFile) {
    const auto cases = qw::testing::signed_corpus_cases();
    if (cases.empty()) GTEST_SKIP() << "no signed corpus or no pdfsig";
    using Edit = std::function<void(Session&, DocId)>;
    // The edits return void because gtest's ASSERT macros need that. A failed one leaves only the
    // lambda, and the sweep goes on with the failure recorded.
    const std::vector<std::pair<const char*, Edit>> edits = {
        {"flatten step",
         [](Session& s, DocId id) {
             std::vector<std::string> log;
             ASSERT_TRUE(run_action_step(s, id, *ActionStep::from_key("flatten_fields", ""), log));
             EXPECT_EQ(log, std::vector<std::string>{"Flatten form fields"});
         }},
        {"delete the first signed field",
         [](Session& s, DocId id) {
             const auto& signatures = *s.find(id)->signatures();
             // is_signed serves as the predicate, so empty signature fields are passed over. The
             // result is dereferenced below, hence the fatal check in between.
             const auto first = std::ranges::find_if(signatures, &sign::SignatureStatus::is_signed);
             ASSERT_NE(first, signatures.end());
             ASSERT_TRUE(s.apply(id, DeleteField{first->field_name}));
         }},
    };
    std::size_t refused = 0, kept = 0;
    for (const auto& c : cases) {
        for (const auto& [what, edit] : edits) {
            for (const bool onto_input : {true, false}) {
                TempDir dir;
                const std::string input = dir.file("in.pdf");
                write_file(input, c.bytes);
                const std::string target = onto_input ? input : dir.file("out.pdf");
                Session s;
                s.render_workers = 1;
                auto id = s.open("in.pdf", input, shared(c.bytes), std::nullopt);
                ASSERT_TRUE(id) << c.name;
                ASSERT_TRUE(s.find(*id)->file_signed()) << c.name;
                edit(s, *id);
                // Counted after the edit and before the write: signatures() reflects the removed
                // field, file_signatures() still the file as opened. With two signed fields and
                // one deleted, shown is 1, signed_before is 2, and the report must name 1 removal.
                const auto shown = static_cast<std::size_t>(
                    std::ranges::count_if(*s.find(*id)->signatures(), &sign::SignatureStatus::is_signed));
                const auto signed_before = static_cast<std::size_t>(
                    std::ranges::count_if(*s.find(*id)->file_signatures(), &sign::SignatureStatus::is_signed));
                const auto wrote = s.save_copy(*id, target, SaveMode::FullUnlessSigned);
                const std::string label = fmt::format("{}, {}{}", c.name, what, onto_input ? " onto the input" : "");
                if (!wrote) {
                    EXPECT_EQ(wrote.error().kind, Error::Kind::SignedRewrite) << label << ": " << to_string(wrote.error());
                    ++refused;
                } else {
                    ++kept;
                    EXPECT_EQ(wrote->removed.size(), signed_before - shown) << label;
                }
                // A copy with no valid signatures listed, since the signature of a removed field
                // may no longer show in the output; the count below takes over that part. c keeps
                // its own list for that count and for the next edits.
                qw::testing::SignedCase prefix_only = c;
                prefix_only.valid.clear();
                EXPECT_EQ(qw::testing::sweep_failure(prefix_only, target, onto_input ? std::optional(c.bytes) : std::nullopt,
                                                     !wrote),
                          "")
                    << label;
                // What pdfsig called valid still is, but for the signatures the write names as removed.
                if (wrote) {
                    // At least, not exactly: a removed signature that pdfsig had not called valid
                    // adds to the left side only. With 3 valid before and 1 of them removed, 2
                    // valid ones must remain.
                    EXPECT_GE(static_cast<std::size_t>(std::ranges::count(qw::testing::pdfsig_valid(target), true)) +
                                  wrote->removed.size(),
                              static_cast<std::size_t>(std::ranges::count(c.valid, true)))
                        << label;
                }
            }
        }
    }
    std::printf("removal sweep: %zu files, %zu writes kept the signed file, %zu refused\n", cases.size(), kept, refused);
    EXPECT_GT(kept, 0u);
    EXPECT_GT(refused, 0u);
}

}  // namespace
}  // namespace qw::engine
