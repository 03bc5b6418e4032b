// Every engine save and signing over the corpus's signed files, intact and with a damaged last
// update: each refuses and leaves its target as it was, or keeps the signed file as the output's
// first bytes with its valid signatures valid. Only a full rewrite asked for by name may break them,
// and then it says which.
#include <gtest/gtest.h>

#include <functional>

#include "../../sign/tests/signing_fixtures.hpp"
#include "quirewell/test_support/signed_sweep.hpp"
#include "session_fixture.hpp"

namespace qw::engine {
namespace {

using namespace qw::engine::testing;

struct Write {
    const char* name;
    bool onto_input;  // the target is the opened file itself
    std::function<Result<SaveReport>(Session&, DocId, const std::string&)> run;
};

TEST(SignedSweep, EveryWriteKeepsTheSignaturesOrRefuses) {
    const auto cases = qw::testing::signed_corpus_cases();
    if (cases.empty()) GTEST_SKIP() << "no signed corpus or no pdfsig";
    const sign::test::TestId& signer = sign::test::test_id("p256");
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
            const std::optional<std::string> before = w.onto_input ? std::optional(c.bytes) : std::nullopt;
            Session s;
            s.render_workers = 1;
            auto id = s.open("in.pdf", input, shared(c.bytes), std::nullopt);
            ASSERT_TRUE(id) << c.name;
            if (s.find(*id)->edit_state()) {
                ASSERT_TRUE(s.apply(*id, SetInfo{"Title", "Swept"})) << c.name;
            }
            const auto wrote = w.run(s, *id, target);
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
        if (!s.find(*id)->edit_state()) continue;
        const auto full = s.save_copy(*id, dir.file("full.pdf"), SaveMode::Rewrite);
        ASSERT_TRUE(full) << c.name << ": " << to_string(full.error());
        EXPECT_FALSE(full->invalidated.empty()) << c.name;
    }
    std::printf("signed sweep: %zu files, %zu writes kept the signatures, %zu refused\n", cases.size(), kept, refused);
    EXPECT_GT(kept, 0u);
    EXPECT_GT(refused, 0u);
}

}  // namespace
}  // namespace qw::engine
