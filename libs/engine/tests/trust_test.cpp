/*
 * Checks that signature status follows a session's trusted certificates: Unknown without the
 * signer's certificate, Valid with it. One signed PDF is opened in a session whose trust is set
 * and then cleared, and the same bytes are then prepared outside the session and adopted by it.
 */
#include <gtest/gtest.h>

#include "../../sign/tests/signing_fixtures.hpp"
#include "quirewell/engine/session.hpp"

namespace qw::engine {
namespace {

using namespace sign::test;

TEST(SessionTrust, SignaturesFollowTheTrustedCertificates) {
    if (!have_openssl()) GTEST_SKIP() << "openssl not installed";
    const auto signed_file = sign_bytes(to_vector(two_pages()), request({{100, 100, 300, 150}}));
    Session s;
    auto id = s.open("signed.pdf", std::nullopt, cos::make_shared_bytes(signed_file), std::nullopt);
    ASSERT_TRUE(id);
    // The reference is held across the trust changes below, so the later checks see the open
    // document itself updated, not a reopened one.
    const OpenDocument& d = *s.find(*id);
    ASSERT_EQ(d.signatures()->size(), 1u);
    EXPECT_TRUE((*d.signatures())[0].is_signed);
    EXPECT_EQ((*d.signatures())[0].status, sign::Validity::Unknown);

    s.set_trusted_certificates({test_id("p256").id.certificate});
    ASSERT_EQ(d.signatures()->size(), 1u);
    EXPECT_EQ((*d.signatures())[0].status, sign::Validity::Valid);
    EXPECT_EQ(d.trust(), s.trust());
    // A change of trust is not an edit: the counter stays at 0 and the document is not marked
    // dirty.
    EXPECT_EQ(d.change_counter(), 0u);
    EXPECT_FALSE(d.dirty());

    s.set_trusted_certificates({});
    EXPECT_EQ((*d.signatures())[0].status, sign::Validity::Unknown);

    // Prepared under no trust, adopted by a session that trusts the signer.
    auto prepared = prepare_document({}, "signed.pdf", std::nullopt, cos::make_shared_bytes(signed_file), std::nullopt);
    ASSERT_TRUE(prepared);
    EXPECT_EQ((*prepared->signatures())[0].status, sign::Validity::Unknown);
    s.set_trusted_certificates({test_id("p256").id.certificate});
    auto adopted = s.adopt_prepared(std::move(*prepared));
    ASSERT_TRUE(adopted);
    EXPECT_EQ(s.find(*adopted)->trust(), s.trust());
    EXPECT_EQ((*s.find(*adopted)->signatures())[0].status, sign::Validity::Valid);
}

}  // namespace
}  // namespace qw::engine
