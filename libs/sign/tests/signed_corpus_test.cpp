// Signatures made by another producer, validated beside pdfsig: every verdict that differs from
// the peer's is a choice written down in the table with its reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "signing_fixtures.hpp"

namespace qw::sign {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Our own sentence for an untouched document; it is compared with the first message in full, so a
// change of wording there must be made here too.
constexpr std::string_view kUnmodified = "This document has not been modified since this signature was applied.";
// This and the three texts below are pdfsig's wording after its label, and they are matched
// exactly.
constexpr std::string_view kPeerValid = "Signature is Valid.";
constexpr std::string_view kPeerCorrupt = "Document isn't signed or corrupted data.";
constexpr std::string_view kPeerUnchecked = "Signature has not yet been verified.";
constexpr std::string_view kPeerFailure = "Unknown Validation Failure.";

// One signature as we judge it with no trusted certificates, and as pdfsig -nocert does.
struct Row {
    // The case part of the file name, without the source prefix and without .pdf. Together with
    // the field name it is the key of a row, so the pair must be unique.
    const char* file;
    const char* field;
    // With no trusted certificates an intact signature ends as Unknown, so Unknown in the table is
    // usually the good outcome and not a failure.
    Validity ours;
    std::string reason;       // our first sentence
    std::string_view peer;    // pdfsig's "Signature Validation"
    const char* why = "";     // when the verdicts differ: why ours is the one we keep
};

// A verdict class both tools can be put in: the signature value checked and nothing forbidden
// found (valid, whether or not its signer is trusted), not checked, or broken.
enum class Verdict { Good, Unchecked, Bad };

// Unknown covers two situations that have to be told apart: a signature that was checked but whose
// signer is not trusted, and one that could not be read at all.
Verdict ours_class(const SignatureStatus& s) {
    if (s.status == Validity::Invalid) return Verdict::Bad;
    // Only the opening words of the first message separate the two, so rewording that message
    // would move unreadable signatures into Good. With no messages the result is Good as well.
    if (s.status == Validity::Unknown && !s.messages.empty() && s.messages.front().starts_with("The signature could not be"))
        return Verdict::Unchecked;
    return Verdict::Good;
}

// Any text other than the two named here counts as Bad, including one that pdfsig might print and
// the table does not know.
Verdict peer_class(std::string_view peer) {
    if (peer == kPeerValid) return Verdict::Good;
    if (peer == kPeerUnchecked) return Verdict::Unchecked;
    return Verdict::Bad;
}

const std::string kEd25519 = "The signature could not be read (not supported: signature algorithm 1.3.101.112).";
const std::string kEd448 = "The signature could not be read (not supported: signature algorithm 1.3.101.113).";
// These rows need a reason because the classes differ: ours is Unchecked, while the peer's
// corrupted data text counts as Bad.
const char* const kWhyEdDsa =
    "EdDSA is checked by neither tool: the peer calls the signature corrupted, ours says it cannot read it";

const std::vector<Row>& table() {
    // Built on the first call and kept for the whole run, so the test can hold pointers to the
    // rows.
    static const std::vector<Row> rows = {
        {"certified-with-indirect-refs-in-dir", "Sig1", Validity::Unknown, std::string(kUnmodified), kPeerValid},
        {"coverage-anomalies_one-byterange", "Sig1", Validity::Invalid, "The signature has no valid byte range.",
         kPeerValid,
         "/ByteRange holds two numbers, so what follows offset 690 is covered by nothing; the peer checks the one "
         "range it finds"},
        {"coverage-anomalies_tail-uncovered", "Sig1", Validity::Unknown, permitted("metadata"), kPeerValid},
        {"ed448-disallowed-hash", "Sig1", Validity::Unknown, kEd448, kPeerCorrupt, kWhyEdDsa},
        {"extensions-direct", "Sig1", Validity::Unknown, permitted("signature, form fill, metadata"), kPeerValid},
        {"extensions-direct", "Sig2", Validity::Unknown, kEd25519, kPeerCorrupt, kWhyEdDsa},
        {"extensions-indirect", "Sig1", Validity::Unknown, permitted("signature, form fill, metadata"), kPeerValid},
        {"extensions-indirect", "Sig2", Validity::Unknown, kEd25519, kPeerCorrupt, kWhyEdDsa},
        {"extensions-update-indirect", "Sig1", Validity::Unknown, permitted("signature, form fill, metadata"), kPeerValid},
        {"extensions-update-indirect", "Sig2", Validity::Unknown, kEd25519, kPeerCorrupt, kWhyEdDsa},
        {"form-update-no-override-appearance-stream-ap-indirect-sneaky", "Sig1", Validity::Unknown,
         permitted("signature, form fill"), kPeerValid},
        {"form-update-no-override-appearance-stream-ap-indirect-sneaky", "Sig2", Validity::Unknown,
         std::string(kUnmodified), kPeerValid},
        {"form-update-original-ap-type-wrong", "Sig1", Validity::Unknown, permitted("signature, form fill"), kPeerValid},
        {"form-update-original-ap-type-wrong", "Sig2", Validity::Unknown, std::string(kUnmodified), kPeerValid},
        {"form-update-override-appearance-stream-ap-indirect", "Sig1", Validity::Unknown,
         permitted("signature, form fill"), kPeerValid},
        {"form-update-override-appearance-stream-ap-indirect", "Sig2", Validity::Unknown, std::string(kUnmodified),
         kPeerValid},
        {"form-update-override-appearance-stream", "Sig1", Validity::Unknown, permitted("signature, form fill"),
         kPeerValid},
        {"form-update-override-appearance-stream", "Sig2", Validity::Unknown, std::string(kUnmodified), kPeerValid},
        {"minimal-signed-twice-no-sig-type", "Sig1", Validity::Unknown, permitted("signature, metadata, form fill"),
         kPeerValid},
        {"minimal-signed-twice-no-sig-type", "Sig2", Validity::Unknown, std::string(kUnmodified), kPeerValid},
        {"minimal-two-fields-signed-twice", "Sig1", Validity::Unknown, std::string(kUnmodified), kPeerValid},
        {"minimal-two-fields-signed-twice", "Sig2", Validity::Unknown, permitted("metadata, signature"), kPeerValid},
        {"pades-lta-dss-indirect-arrs-test", "Sig1", Validity::Unknown,
         permitted("metadata, signature, document security store, form fill"), kPeerValid},
        {"pades-lta-dss-indirect-arrs-test", "Timestamp-977301ad-bec9-4cae-a0cd-f6a674c6e465", Validity::Unknown,
         permitted("document security store"), kPeerUnchecked,
         "the peer does not check document time stamps; ours checks the token's imprint and signature"},
        {"pades-with-old-style-signing-cert-attr", "Sig1", Validity::Unknown, std::string(kUnmodified), kPeerValid},
        {"separate-annots-kids-indir", "Sig1", Validity::Unknown, permitted("form fill, signature"), kPeerValid},
        {"separate-annots-kids-indir", "Sig2", Validity::Unknown, std::string(kUnmodified), kPeerValid},
        {"sig-with-ski-sid", "Sig1", Validity::Unknown, std::string(kUnmodified), kPeerFailure,
         "the signer is named by its subject key identifier, which ours matches to the certificate and the peer "
         "does not"},
    };
    return rows;
}

// Field name -> "Signature Validation" text of pdfsig -nocert; empty when pdfsig is absent.
std::map<std::string, std::string> peer_verdicts(const fs::path& file) {
    std::map<std::string, std::string> out;
    // The search for pdfsig runs once per process, not once per document.
    static const bool present = run("command -v pdfsig").status == 0;
    if (!present) return out;
    const std::string text = run("pdfsig -nocert '" + file.string() + "'").output;
    constexpr std::string_view kField = "  - Signature Field Name: ", kValidation = "  - Signature Validation: ";
    std::string field;
    std::size_t at = 0;
    while (at < text.size()) {
        // The last line may lack a newline; find then returns npos and the minimum cuts it to the
        // text size. The next start is size + 1, which ends the loop.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line(text.data() + at, end - at);
        // The name is remembered until a validation line comes, so the parser relies on pdfsig
        // printing the name first. Sig1 followed by a validation line stores that verdict under
        // Sig1.
        if (line.starts_with(kField)) field = line.substr(kField.size());
        if (line.starts_with(kValidation)) out[field] = line.substr(kValidation.size());
        at = end + 1;
    }
    return out;
}

// Lists the grounds on which we may reject what the peer calls valid: the byte range is missing,
// wrong or covers too little, or a later change is not permitted. The one-byterange row is such a
// case and matches the first sentence.
bool names_uncovered_or_forbidden(const SignatureStatus& s) {
    // One branch is a temporary, so the conditional yields a new string in either case; binding it
    // to a const reference keeps it alive until the function returns.
    const std::string& first = s.messages.empty() ? std::string() : s.messages.front();
    return first == "The signature has no valid byte range." ||
           first == "The signature's byte range does not match the file." ||
           first == "The signature's byte range does not exclude exactly its contents." ||
           s.changes.kind == ChangeReport::Kind::NotPermitted;
}

// Goes from the corpus to the table and, by counting, back again: a signature without a row fails
// at once, and a row without a signature fails at the end.
TEST(SignedCorpus, VerdictsBesidePdfsig) {
    const fs::path dir = fs::path(QW_CORPUS_DIR) / "signed";
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no signed corpus at " << dir;
    std::map<std::pair<std::string, std::string>, const Row*> rows;
    // If two rows shared a key, the later would replace the earlier and the final count would fall
    // short of the table size.
    for (const Row& row : table()) rows[{row.file, row.field}] = &row;

    std::size_t seen = 0, compared = 0, agreed = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // Files are named "<source>__<case>.pdf"; the table names the case.
        const std::size_t source = name.find("__");
        if (source == std::string::npos || !name.ends_with(".pdf")) continue;
        // The 6 is two characters for the underscores and four for .pdf. For src__a.pdf the length
        // is 10 and the underscores start at 3, so one character is taken from position 5, which
        // is a.
        const std::string file = name.substr(source + 2, name.size() - source - 6);
        SCOPED_TRACE(file);
        const Bytes bytes = read_file(entry.path().string());
        const auto peers = peer_verdicts(entry.path());
        for (const SignatureStatus& s : verify(bytes)) {
            SCOPED_TRACE(s.field_name);
            const auto it = rows.find({file, s.field_name});
            // Has to be an assertion that stops the test, because the row is dereferenced next.
            ASSERT_NE(it, rows.end()) << "a signature the table does not list\n" << messages(s);
            const Row& row = *it->second;
            ++seen;
            EXPECT_TRUE(s.is_signed);
            EXPECT_EQ(s.status, row.ours) << messages(s);
            // Guards the call to front on the next line.
            ASSERT_FALSE(s.messages.empty());
            EXPECT_EQ(s.messages.front(), row.reason) << messages(s);
            // Uses the peer text recorded in the table, so this comparison works without pdfsig.
            const bool differ = ours_class(s) != peer_class(row.peer);
            // Works in both directions: a difference needs a written reason, and once the verdicts
            // agree the old reason must be removed.
            EXPECT_EQ(differ, *row.why != '\0') << "the verdicts differ without a reason, or a reason is left over";
            // What the peer calls valid is never invalid here but for uncovered bytes or a forbidden change.
            if (row.peer == kPeerValid && s.status == Validity::Invalid) { EXPECT_TRUE(names_uncovered_or_forbidden(s)); }
            // Without pdfsig the map is empty and only the checks against the table above have
            // run.
            if (peers.empty()) continue;
            const auto peer = peers.find(s.field_name);
            ASSERT_NE(peer, peers.end()) << "pdfsig does not list the field";
            // Confirms that the recorded text is still what the installed pdfsig says; the
            // agreement count rests on that.
            EXPECT_EQ(peer->second, row.peer);
            ++compared;
            if (!differ) ++agreed;
        }
    }
    // Equality fails when a listed document or field has disappeared, which the loop alone would
    // never notice.
    EXPECT_EQ(seen, table().size()) << "a signature of the table is no longer in the corpus";
    // Nothing was compared when pdfsig is absent, so the summary is left out.
    if (compared) std::cout << "signed corpus: " << agreed << " of " << compared << " verdicts agree with pdfsig\n";
}

}  // namespace
}  // namespace qw::sign
