// The signature screens: the Signatures panel's entry actions, the certificate viewer, the
// Signature dialog, and the space audit and recovery rows.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "quirewell/optimize/audit.hpp"
#include "quirewell/sign/certificate_file.hpp"
#include "quirewell/sign/new_id.hpp"
#include "quirewell/sign/pdf.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "dialogs/dialog_kit.hpp"
#include "tools/dialog_about.hpp"
#include "tools/dialog_audit_space.hpp"
#include "tools/dialog_preferences.hpp"
#include "tools/dialog_recovery.hpp"
#include "tools/dialog_shortcuts.hpp"
#include "widgets/icons.hpp"
#include "sign/dialog_certificate_viewer.hpp"
#include "sign/dialog_signature.hpp"
#include "sign/sign_ui.hpp"
#include "core/tool_vocabulary.hpp"
#include "side_panel_documents.hpp"
#include "window_frames.hpp"
#include "core/recovery.hpp"

namespace qw::ui {
namespace {

// A throwaway signing ID with its private key. Being issued by itself, it is unknown to the app
// until a test trusts it.
sign::DigitalId new_id(const std::string& name) {
    sign::NewIdRequest request;
    request.name = name;
    request.key = sign::KeyKind::P256;
    request.now = 1'700'000'000;
    auto id = sign::create_digital_id(request);
    EXPECT_TRUE(id);
    return *id;
}

// A one-page document signed invisibly by `id`.
std::string signed_with(const sign::DigitalId& id) {
    // The session lives only in this function, so the signed bytes are copied into a string before
    // it ends.
    engine::Session session;
    auto doc = session.open("plain.pdf", std::nullopt, testing::shared(testing::PdfBuilder::letter_pages(1).build()),
                            std::nullopt);
    EXPECT_TRUE(doc);
    auto bytes = session.sign(*doc, id, sign::SignRequest{});
    EXPECT_TRUE(bytes) << engine::to_string(bytes.error());
    return std::string(bytes.value()->begin(), bytes.value()->end());
}

// Root, intermediate and signer made by openssl; index 0 is the signer. `serial` is the signer's.
struct OpensslChain {
    std::vector<sign::Certificate> certificates;  // signer, intermediate, root
    // Signed by itself and made without extensions; the viewer test expects it to show as version
    // 1.
    sign::Certificate version_one;
};
// Gives nothing when openssl is absent or a step fails, so that the tests can be skipped instead
// of failing on machines without it.
std::optional<OpensslChain> openssl_chain(const std::filesystem::path& dir) {
    if (!testing::have_tool("openssl")) return std::nullopt;
    const std::string d = dir.string();
    // The steps are joined by && so that the first failure ends the run. Root signs Middle and
    // Middle signs Leaf. The details matter to the viewer test: the leaf has no key usage, Middle
    // has certificate and CRL signing, and the leaf's serial is 255, the smallest number whose DER
    // form needs a leading zero byte.
    const std::string script = fmt::format(
        "cd {0} && printf '[ca]\\nbasicConstraints=critical,CA:true\\nkeyUsage=keyCertSign,cRLSign\\n"
        "[leaf]\\nbasicConstraints=CA:false\\n' > ext.cnf && printf '[req]\\ndistinguished_name=dn\\n[dn]\\n' > min.cnf && "
        "openssl ecparam -name prime256v1 -genkey -noout -out root.key && "
        "openssl ecparam -name prime256v1 -genkey -noout -out mid.key && "
        "openssl ecparam -name prime256v1 -genkey -noout -out leaf.key && "
        "openssl req -x509 -new -key root.key -subj /CN=Root -days 30 -set_serial 1 -addext "
        "basicConstraints=critical,CA:true -outform DER -out root.der && "
        "openssl req -new -key mid.key -subj /CN=Middle -out mid.csr && "
        "openssl x509 -req -in mid.csr -CA root.der -CAform DER -CAkey root.key -set_serial 2 -days 30 "
        "-extfile ext.cnf -extensions ca -outform DER -out mid.der && "
        "openssl req -new -key leaf.key -subj /CN=Leaf -out leaf.csr && "
        "openssl x509 -req -in leaf.csr -CA mid.der -CAform DER -CAkey mid.key -set_serial 255 -days 30 "
        "-extfile ext.cnf -extensions leaf -outform DER -out leaf.der && "
        "openssl req -x509 -new -key leaf.key -subj /CN=Old -days 30 -set_serial 5 -config min.cnf -outform DER "
        "-out old.der",
        d);
    if (testing::run_status(script + " > /dev/null 2>&1") != 0) return std::nullopt;
    // Reads one DER file from the folder the script worked in; the name is shown if it doesn't
    // parse.
    const auto read = [&](const char* name) {
        const std::string bytes = testing::read_file((dir / name).string());
        auto c = sign::Certificate::from_der(sign::BytesView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        EXPECT_TRUE(c) << name;
        return *c;
    };
    return OpensslChain{{read("leaf.der"), read("mid.der"), read("root.der")}, read("old.der")};
}

class SignScreens : public headless::WindowFrames {
protected:
    void SetUp() override {
        WindowFrames::SetUp();
        // ImGui keeps lasting state, such as which tree nodes are open, in each window's storage.
        // Clearing it stops anything an earlier test opened from showing here.
        for (ImGuiWindow* w : GImGui->Windows) w->StateStorage.Clear();
    }
    // Needs an active tab. It looks the document up on each call, so the result changes when
    // another tab becomes active.
    const engine::OpenDocument& doc() const { return *app_.session.find(app_.tabs[*app_.active_tab].doc); }
    // The first signature of the active document; call it only when the document has one.
    const sign::SignatureStatus& status() const { return doc().signatures()->front(); }
    // Opens the first signature's entry by its field name, which is how the panel remembers open
    // entries, then draws two frames so that the buttons inside are there to be clicked.
    void expand_first() {
        app_.shell.side_panel = SidePanel::Signatures;
        app_.sign.expanded_signatures = {status().field_name};
        frame();
        frame();
    }
    std::vector<std::string> trusted_names() const {
        std::vector<std::string> out;
        for (const sign::Certificate& c : *app_.session.trust()) out.push_back(c.display_name());
        return out;
    }
    // Made when the fixture object is built, before SetUp runs, so a derived SetUp can already
    // write into it.
    std::filesystem::path folder_ = testing::scratch_folder("qw-sign-screens");
};

// ---- the panel's actions ----

TEST_F(SignScreens, TrustingTheSignerOfAnUnknownSignatureMakesItValid) {
    sign::DigitalId id = new_id("Ann Signer");
    id.chain = {new_id("Some Authority").certificate};  // carried along, but it never issued the signer
    open("s.pdf", signed_with(id));
    expand_first();
    EXPECT_TRUE(has_text("Signature validity is UNKNOWN:"));
    // The last link of the verified chain is offered for trust. As the stray authority issued
    // nothing here, that is the signer itself, which the trusted names below confirm.
    ASSERT_EQ(sign_ui::certificate_to_trust(status()), &status().chain.back());
    click("Add to trusted certificates");
    frame();
    // The verdict changes in the open document, without opening it again.
    EXPECT_TRUE(has_text("Signature is valid:"));
    // A valid signature has nothing left to trust, so the button goes away.
    EXPECT_FALSE(node("Add to trusted certificates"));
    EXPECT_EQ(trusted_names(), std::vector<std::string>{"Ann Signer"});
    sign_ui::refresh_signatures(app_, id.certificate);  // twice: still one
    EXPECT_EQ(trusted_names(), std::vector<std::string>{"Ann Signer"});

    click("Show certificate\u2026");
    EXPECT_EQ(app_.dialog, Dialog{Dialog::Kind::CertificateViewer});
    ASSERT_TRUE(sign_ui::certificate_viewer_state(app_).certificates);
    // Only the signer reaches the viewer; the unrelated certificate stored in the file is left
    // out.
    EXPECT_EQ(*sign_ui::certificate_viewer_state(app_).certificates, std::vector<sign::Certificate>{id.certificate});
}

TEST_F(SignScreens, ASignatureWithoutItsCertificateOffersOnlyTheSignedVersion) {
    open("a.pdf", testing_fixtures::signed_pdf());
    app_.shell.side_panel = SidePanel::Signatures;
    app_.sign.expanded_signatures = {"S2"};
    frame();
    frame();
    EXPECT_TRUE(node("View signed version"));
    for (const char* absent : {"Add to trusted certificates", "Show certificate\u2026", "Export certificate\u2026"})
        EXPECT_FALSE(node(absent)) << absent;
    // No line about a signer may appear either. Nodes without a label are skipped before the label
    // is read.
    for (const Node& n : registry_.nodes()) {
        if (!n.label) continue;
        for (const char* line : {"Signer: ", "Issued by: ", "Valid: "}) EXPECT_FALSE(n.label->starts_with(line)) << *n.label;
    }

    // Built by hand to walk through the rule: an unknown signature without a certificate offers
    // nothing, and with one it offers that certificate. An invalid signature offers nothing even
    // though the certificate is present.
    sign::SignatureStatus unknown;
    unknown.is_signed = true;
    unknown.status = sign::Validity::Unknown;
    EXPECT_EQ(sign_ui::certificate_to_trust(unknown), nullptr);
    unknown.certificate = new_id("Bo").certificate;
    // The pointer leads into the status itself and is not a copy, so it is good only as long as
    // the status is.
    EXPECT_EQ(sign_ui::certificate_to_trust(unknown), &*unknown.certificate);
    unknown.status = sign::Validity::Invalid;
    EXPECT_EQ(sign_ui::certificate_to_trust(unknown), nullptr);
}

TEST_F(SignScreens, TwoFieldsOfOneNameExpandTogether) {
    testing::PdfBuilder b;
    // Both fields carry the name Twin, side by side: the first spans x from 0 to 80, the second
    // from 100 to 180.
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R 21 0 R] >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [20 0 R 21 0 R] >>");
    for (int i = 0; i < 2; ++i)
        b.add(20 + i, fmt::format("<< /Type /Annot /Subtype /Widget /FT /Sig /T (Twin) /Rect [{} 100 {} 140] /P 3 0 R >>",
                                  100 * i, 100 * i + 80));
    open("t.pdf", b.build());
    app_.shell.side_panel = SidePanel::Signatures;
    click("Unsigned signature field: Twin");
    frame();
    std::size_t buttons = 0;
    // Adds 1 for each match. One click must have opened both entries, because open entries are
    // remembered by field name and the twins share it.
    for (const Node& n : registry_.nodes()) buttons += n.label == "Sign this field\u2026";
    EXPECT_EQ(buttons, 2u);
    // One click closes both again, for the same reason.
    click("Unsigned signature field: Twin", true);
    frame();
    EXPECT_FALSE(node("Sign this field\u2026"));
    EXPECT_TRUE(app_.sign.expanded_signatures.empty());
}

TEST_F(SignScreens, TheSignedVersionOpensTheSignedBytesInANewTab) {
    const std::string signed_bytes = signed_with(new_id("Ann Signer"));
    // An update after signing, so the signed version is shorter than the file.
    const std::string later = signed_bytes + "\n% a later update\n";
    open("contract.pdf.pdf", later);
    // Kept as a copy, because status() follows the active tab, which changes when the signed
    // version opens.
    const std::uint64_t length = status().signed_length;
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, later.size());
    expand_first();
    click("View signed version");
    ASSERT_EQ(app_.tabs.size(), 2u);
    EXPECT_EQ(*app_.active_tab, 1u);
    // Both .pdf endings are dropped from contract.pdf.pdf before the suffix is added.
    EXPECT_EQ(doc().name(), "contract (signed version).pdf");
    // The new document has no path, so it isn't tied to the file it came from.
    EXPECT_FALSE(doc().path());
    EXPECT_EQ(std::string(doc().bytes()->begin(), doc().bytes()->end()), later.substr(0, length));

    // Only the lower-case ending is dropped: a.PDF keeps its own and gets a second one.
    const struct {
        std::string_view name, shown;
    } names[] = {{"a.pdf", "a (signed version).pdf"}, {"a.PDF", "a.PDF (signed version).pdf"}, {"notes", "notes (signed version).pdf"}};
    for (const auto& n : names) EXPECT_EQ(sign_ui::signed_version_name(n.name), n.shown);

    // The call works on the active document, and the one before made its new tab active, so the
    // first tab is chosen again.
    app_.active_tab = 0;
    sign_ui::open_signed_version(app_, later.size() + 1000);  // past the end: the whole file
    EXPECT_EQ(doc().bytes()->size(), later.size());
    app_.active_tab = 0;
    // Twelve bytes are too few for a PDF. The open fails, so the count stays at the three tabs
    // from before, the first stays active, and only a notice appears.
    sign_ui::open_signed_version(app_, 12);
    EXPECT_EQ(app_.tabs.size(), 3u);
    EXPECT_EQ(*app_.active_tab, 0u);
    ASSERT_TRUE(app_.notice.text);
    EXPECT_TRUE(app_.notice.text->starts_with("Couldn't open the signed version: ")) << *app_.notice.text;
}

TEST_F(SignScreens, ExportWritesThePemIntoTheChosenFolder) {
    const sign::DigitalId id = new_id("../Ann");
    open("s.pdf", signed_with(id));
    expand_first();
    // The pick is a folder here, not a file; the export adds the file name itself.
    desktop_.pick = folder_.string();
    click("Export certificate\u2026");
    ASSERT_FALSE(desktop_.asked.empty());
    EXPECT_EQ(desktop_.asked.back().title, "Export certificate");
    // The name keeps both parts, its unsafe characters replaced, and stays inside the folder.
    EXPECT_EQ(desktop_.asked.back().file_name, ".._Ann.cer");
    const std::filesystem::path written = folder_ / ".._Ann.cer";
    ASSERT_TRUE(std::filesystem::exists(written));
    EXPECT_EQ(testing::read_file(written.string()), sign::to_pem(id.certificate.encoding));
    // Neither the folder above nor this one may hold a file named after just the part behind the
    // slash.
    EXPECT_FALSE(std::filesystem::exists(folder_.parent_path() / "Ann.cer"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "Ann.cer"));
}

TEST_F(SignScreens, ExportKeepsBothPartsOfANameWithASlash) {
    const sign::DigitalId id = new_id("Jo/Rev? Tester");
    open("s.pdf", signed_with(id));
    expand_first();
    desktop_.pick = folder_.string();
    click("Export certificate\u2026");
    // Slash and question mark are replaced and the space stays.
    EXPECT_TRUE(std::filesystem::exists(folder_ / "Jo_Rev_ Tester.cer"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "Rev? Tester.cer"));
}

// ---- the certificate viewer ----

TEST(CertificateTexts, HexAndKeyUsage) {
    EXPECT_EQ(sign_ui::hex_bytes(std::vector<std::uint8_t>{0x0A, 0xFF, 0x3C}), "0A FF 3C");
    EXPECT_EQ(sign_ui::hex_bytes({}), "");
    EXPECT_EQ(sign_ui::key_usage_text(0), "None");
    // The value has one bit for each usage, numbered as in X.509. 0x0003 sets bits 0 and 1; 0x0160
    // sets bits 5, 6 and 8, which are certificate signing, CRL signing and decipher only.
    EXPECT_EQ(sign_ui::key_usage_text(0x0003), "Digital Signature, Non-Repudiation");
    EXPECT_EQ(sign_ui::key_usage_text(0x0160), "Certificate Signing, CRL Signing, Decipher Only");
}

class ViewerFrames : public SignScreens {
protected:
    // Skipping in SetUp also keeps the test body from running, so the tests may use chain_ without
    // checking it.
    void SetUp() override {
        SignScreens::SetUp();
        chain_ = openssl_chain(folder_);
        if (!chain_) GTEST_SKIP() << "openssl could not make the chain";
    }
    // Finds the value shown for a label as the node that follows it. The loop stops one short of
    // the end because the last node has nothing after it, and "?" tells a label that was not found
    // from one whose value is empty.
    std::string row(std::string_view label) const {
        for (std::size_t i = 0; i + 1 < registry_.nodes().size(); ++i)
            if (registry_.nodes()[i].label == label) return registry_.nodes()[i + 1].label.value_or("");
        return "?";
    }
    std::optional<OpensslChain> chain_;
};

TEST_F(ViewerFrames, ChainRootOnTopAndTheTabs) {
    sign_ui::open_certificate_viewer(app_, chain_->certificates);
    frame();
    frame();
    // The registry lists the rows in drawing order, so their positions in this list are the order
    // on screen.
    std::vector<std::pair<std::string, double>> rows;
    for (const Node& n : registry_.nodes())
        if (n.role == Role::Row && n.rect) rows.emplace_back(*n.label, n.rect->x0);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].first, "Root");
    EXPECT_EQ(rows[1].first, "Middle");
    EXPECT_EQ(rows[2].first, "Leaf");
    // Each level is indented by 12 more than the one above it, so the leaf sits 24 to the right of
    // the root.
    EXPECT_NEAR(rows[1].second - rows[0].second, 12, 0.01);
    EXPECT_NEAR(rows[2].second - rows[0].second, 24, 0.01);
    // The list was given signer first; that one starts selected although it is drawn last.
    EXPECT_EQ(node("Leaf")->selected, true);
    EXPECT_EQ(row("Issued to"), "CN=Leaf");
    // The leaf doesn't limit its usage. The summary calls that "Any", while the details below say
    // "Not present" for the same certificate.
    EXPECT_EQ(row("Intended usage"), "Any");

    click("Details");
    EXPECT_EQ(row("Version"), "3");
    // 255 is FF, but with its top bit set DER would read it as negative, so a zero byte stands in
    // front and is shown too.
    EXPECT_EQ(row("Serial number"), "00FF");
    EXPECT_EQ(row("Key usage"), "Not present");
    EXPECT_EQ(row("Self-signed"), "No");
    EXPECT_EQ(row("SHA-256 digest"), chain_->certificates[0].sha256_fingerprint());
    click("Root");
    EXPECT_EQ(sign_ui::certificate_viewer_state(app_).tab, sign_ui::CertificateTab::Details);  // selecting keeps the tab
    EXPECT_EQ(row("Self-signed"), "Yes");
    click("Middle");
    EXPECT_EQ(row("Key usage"), "Certificate Signing, CRL Signing");

    sign_ui::open_certificate_viewer(app_, {chain_->version_one});
    click("Details");
    EXPECT_EQ(row("Version"), "1");
    EXPECT_EQ(row("Serial number"), "05");
    // A key usage that is present with no bit set must read "None" and not be mistaken for one
    // that is absent.
    sign::Certificate clear = chain_->version_one;
    clear.key_usage = 0;
    EXPECT_EQ(sign_ui::summary_rows(clear)[4].second, "None");
    EXPECT_EQ(sign_ui::details_rows(clear, {})[8].second, "None");

    click("OK");
    EXPECT_FALSE(app_.dialog);
}

TEST_F(ViewerFrames, TrustTextFollowsVerifiedLinksOnly) {
    // References into chain_, in the order signer, intermediate, root; nothing is copied.
    const auto& [signer, middle, root] = std::tie(chain_->certificates[0], chain_->certificates[1], chain_->certificates[2]);
    const sign::Certificate stranger = new_id("Stranger").certificate;
    constexpr std::string_view kIn = "This certificate is in your list of trusted certificates.";
    constexpr std::string_view kAbove = "This certificate is trusted through a certificate above it in the chain.";
    constexpr std::string_view kNot = "This certificate is not trusted. Signatures made with it show an unknown identity.";
    // Trust passes downwards through verified issuers only. A trusted root covers the signer when
    // Middle is in the list, but not when Middle is missing; a trusted stranger covers nobody; and
    // trusting the signer says nothing about the root above it.
    const struct {
        std::vector<sign::Certificate> list;
        std::size_t selected;
        std::vector<sign::Certificate> trusted;
        std::string_view text;
    } cases[] = {
        {{signer, middle, root}, 0, {root}, kAbove},
        {{signer, middle, root}, 1, {root}, kAbove},
        {{signer, middle, root}, 2, {signer}, kNot},
        {{signer, middle, root}, 0, {signer}, kIn},
        {{signer, root}, 0, {root}, kNot},  // the root never issued the signer
        {{signer, stranger}, 0, {stranger}, kNot},
        {{root}, 0, {}, kNot},
    };
    for (const auto& c : cases) {
        // The links between the certificates come from certificate_facts, worked out for this very
        // list.
        CertificateViewerState state{c.list, c.selected, sign_ui::CertificateTab::Trust, sign_ui::certificate_facts(c.list)};
        EXPECT_EQ(sign_ui::trust_text(state, c.trusted), c.text) << c.selected << " of " << c.list.size();
    }

    sign_ui::open_certificate_viewer(app_, chain_->certificates);
    click("Trust");
    EXPECT_TRUE(has_text(kNot));
    // Adds the selected certificate, here the leaf; the text has to follow in the open dialog.
    click("Add to Trusted Certificates");
    frame();
    EXPECT_TRUE(has_text(kIn));
    EXPECT_FALSE(node("Add to Trusted Certificates"));
    EXPECT_EQ(trusted_names(), std::vector<std::string>{"Leaf"});
    EXPECT_EQ(app_.dialog, Dialog{Dialog::Kind::CertificateViewer});  // stays open
    // The leaf is now trusted, but that doesn't reach up to its issuers.
    click("Root");
    EXPECT_TRUE(has_text(kNot));

    // Without certificates the viewer has nothing to draw and closes itself in the next frame.
    sign_ui::certificate_viewer_state(app_).certificates.reset();
    frame();
    EXPECT_FALSE(app_.dialog);
}

// ---- the Signature dialog ----

TEST(SignaturePadRules, ContentAndPointSpacing) {
    // Only the chosen way of signing counts. When typing, strokes are ignored and blank text is no
    // content. When drawing, the typed name is ignored and at least one stroke needs two points,
    // so a lone dot doesn't count.
    const struct {
        bool drawn;
        std::string typed;
        std::vector<Stroke> strokes;
        bool content;
    } cases[] = {
        {false, "   ", {{{0, 0}, {1, 1}}}, false},
        {false, " Ann ", {}, true},
        {true, "Ann", {{{0.5f, 0.5f}}}, false},
        {true, "", {{{0.5f, 0.5f}}, {{0, 0}, {0.1f, 0}}}, true},
        {true, "", {}, false},
    };
    for (const auto& c : cases) {
        SignaturePad pad{c.strokes, c.typed, c.drawn, false};
        EXPECT_EQ(sign_ui::has_content(pad), c.content) << c.typed << " " << c.drawn;
    }
    SignaturePad pad;
    // A point outside a stroke is dropped; it doesn't begin one.
    sign_ui::add_pad_point(pad, {0, 0});  // no stroke yet
    EXPECT_TRUE(pad.strokes.empty());
    pad.strokes.emplace_back();
    // The second point lies about 0.001 from the first and is dropped as too close. The third lies
    // 0.003 from the first, the last point kept, and is added.
    for (Point p : {Point{0.5f, 0.5f}, Point{0.501f, 0.5005f}, Point{0.5f, 0.503f}}) sign_ui::add_pad_point(pad, p);
    EXPECT_EQ(pad.strokes.back(), (Stroke{{0.5f, 0.5f}, {0.5f, 0.503f}}));
}

TEST(SignaturePadRules, PolygonsFillByTheNonZeroRule) {
    // Reversing the corners turns the winding round, which is how the inner square below cuts a
    // hole.
    const auto square = [](double x0, double y0, double x1, double y1, bool reversed) {
        sign_ui::Polygon p = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        if (reversed) std::ranges::reverse(p);
        return p;
    };
    // The counts are pixels. Two squares of 100 that overlap in 25 fill 175, where an even-odd
    // fill would leave the overlap open and give 150. An opposite inner square of 16 leaves 84.
    // The last one reaches past three edges and keeps 20 by 2, or 40.
    const struct {
        std::vector<sign_ui::Polygon> polygons;
        std::size_t inked;
    } cases[] = {
        {{square(0, 0, 10, 10, false)}, 100},
        {{square(0, 0, 10, 10, false), square(5, 5, 15, 15, false)}, 175},  // overlapping strokes stay whole
        {{square(0, 0, 10, 10, false), square(3, 3, 7, 7, true)}, 84},     // a counter stays open
        {{square(-5, -5, 30, 2, false)}, 40},                              // clipped to the image
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> image = sign_ui::fill_polygons(c.polygons, 20, 20);
        // Corners on whole pixels leave no partly covered edges, so counting the full value 255
        // finds all the ink.
        EXPECT_EQ(static_cast<std::size_t>(std::ranges::count(image, 255)), c.inked) << c.inked;
    }
}

TEST(SignaturePadRules, TypedPreviewFitsTheImage) {
    // The box around the inked pixels, with right and bottom ends just past the last one, so that
    // a difference is a width or a height. It starts inside out, so the first inked pixel sets all
    // four sides.
    const auto extent = [](const std::vector<std::uint8_t>& image) {
        int x0 = sign_ui::kPreviewWidth, x1 = -1, y0 = sign_ui::kPreviewHeight, y1 = -1;
        for (int y = 0; y < sign_ui::kPreviewHeight; ++y)
            for (int x = 0; x < sign_ui::kPreviewWidth; ++x)
                if (image[static_cast<std::size_t>(y * sign_ui::kPreviewWidth + x)]) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        return std::array<int, 4>{x0, y0, x1 + 1, y1 + 1};
    };
    // A long name is limited by the width of the image, the single letter below by its height.
    const auto wide = extent(sign_ui::typed_preview_image("Maximilian Alexander Wolkenstein-Rabenau"));
    // The advance box is 874 wide and centred; the ink lies inside it.
    EXPECT_LE(wide[2] - wide[0], 874);
    EXPECT_GT(wide[2] - wide[0], 760);
    EXPECT_GE(wide[0], 10);
    EXPECT_LE(wide[2], 910);
    const auto tall = extent(sign_ui::typed_preview_image("l"));
    // A height of 270 with top and bottom adding up to 300 puts the letter from about 15 to 285,
    // centred on 150.
    EXPECT_NEAR(tall[3] - tall[1], 270, 3);
    EXPECT_NEAR(tall[1] + tall[3], 300, 3);
    // Blank text gives no image at all, not a transparent one.
    EXPECT_TRUE(sign_ui::typed_preview_image("   ").empty());
}

TEST_F(SignScreens, ApplyStoresTheSignatureAndChoosesItsTool) {
    open("a.pdf", testing::PdfBuilder::letter_pages(1).build());
    // The spaces around the name are dropped when the pad is filled in, but the run of spaces
    // inside it stays.
    app_.settings.author = "  Jane   van Doe ";
    app_.run_command("sign.fill.signature");
    ASSERT_EQ(app_.dialog, Dialog{Dialog::Kind::Signature});
    frame();
    frame();
    EXPECT_TRUE(node("Create signature"));
    EXPECT_EQ(sign_ui::signature_pad(app_).typed, "Jane   van Doe");
    EXPECT_EQ(sign_ui::typed_preview(app_).text, "Jane   van Doe");
    sign_ui::signature_pad(app_).typed = "   ";
    frame();
    // Spaces alone are no content, so the button can't store a blank signature.
    EXPECT_TRUE(node("Apply")->disabled);
    sign_ui::signature_pad(app_).typed = " Jane ";
    click("Apply");
    EXPECT_FALSE(app_.dialog);
    // The text is stored without its outer spaces.
    EXPECT_EQ(app_.settings.signature, SignatureKind(Typed{"Jane"}));
    EXPECT_EQ(commands::quick_tool(app_.mode), "fill-signature");
    // The pad is emptied after use, so that the initials dialog doesn't start with the signature's
    // text.
    EXPECT_EQ(sign_ui::signature_pad(app_), SignaturePad{});

    app_.run_command("sign.fill.initials");
    // Taken from the author's name, one letter from each word with its case kept; the three spaces
    // count as one gap.
    EXPECT_EQ(sign_ui::signature_pad(app_).typed, "JvD");
    click("Draw", true);  // the dialog's, not a tool's
    EXPECT_TRUE(sign_ui::signature_pad(app_).drawn);
    EXPECT_TRUE(has_text("Draw your initials below."));
    // The typed initials don't count once drawing is chosen, and there is no stroke yet.
    EXPECT_TRUE(node("Apply")->disabled);
    // A drag on the pad that leaves it ends on its border.
    const Node* pad = node("Signature pad");
    ASSERT_TRUE(pad && pad->rect);
    // Turns fractions of the pad, measured from its top left corner, into screen positions. The
    // path is worked out before the next frame, while the node pointer is still current.
    const auto at = [&](double fx, double fy) {
        return ImVec2{static_cast<float>(pad->rect->x0 + fx * (pad->rect->x1 - pad->rect->x0)),
                      static_cast<float>(pad->rect->y0 + fy * (pad->rect->y1 - pad->rect->y0))};
    };
    const ImVec2 path[] = {at(0.2, 0.5), at(0.4, 0.5), at(0.4, 1.5)};
    // Three frames with the button held make one stroke of three points; the frame after them lets
    // go.
    for (const ImVec2& p : path) pointer_frame(p, 0, true);
    pointer_frame(path[2], 0, false);
    ASSERT_EQ(sign_ui::signature_pad(app_).strokes.size(), 1u);
    const Stroke& s = sign_ui::signature_pad(app_).strokes[0];
    ASSERT_EQ(s.size(), 3u);
    EXPECT_NEAR(s[0][0], 0.2, 0.01);
    // Pad coordinates run from 0 to 1 with y counted upwards, so leaving through the bottom gives
    // 0 and not a value below it.
    EXPECT_NEAR(s[2][1], 0.0, 1e-6);  // clamped to the bottom edge
    // Clears the typed text along with the strokes, although only drawing is in use.
    click("Clear");
    EXPECT_TRUE(sign_ui::signature_pad(app_).strokes.empty());
    EXPECT_TRUE(sign_ui::signature_pad(app_).typed.empty());
    // Placed directly so that the stored points can be compared exactly, without rounding from the
    // pointer.
    sign_ui::signature_pad(app_).strokes = {{{0.1f, 0.1f}, {0.3f, 0.2f}}};
    click("Apply");
    EXPECT_EQ(app_.settings.initials, SignatureKind(Drawn{{{{0.1f, 0.1f}, {0.3f, 0.2f}}}}));
    // Storing the initials leaves the signature alone; the two are separate settings.
    EXPECT_EQ(app_.settings.signature, SignatureKind(Typed{"Jane"}));
    EXPECT_EQ(commands::quick_tool(app_.mode), "fill-initials");
}

// Counts the textures made and released.
class CountingSink final : public icons::TextureSink {
public:
    // The handle is the running count, so the newest texture is the one whose handle equals
    // `made`, and 0 is never handed out.
    std::uintptr_t create(int, int, std::span<const std::uint8_t>) override { return ++made; }
    void destroy(std::uintptr_t) override { ++released; }
    std::uintptr_t made = 0;
    int released = 0;
};

TEST_F(SignScreens, TheTypedPreviewIsMadeAgainOnlyForNewText) {
    open("a.pdf", testing::PdfBuilder::letter_pages(1).build());
    CountingSink sink;
    // The sink is global while it is a local object here, so the test has to take it out again at
    // the end, before the object goes.
    icons::set_texture_sink(&sink);
    sign_ui::signature_pad(app_) = commands::clean_text(false, "Ann Lee");
    app_.dialog = Dialog{Dialog::Kind::Signature};
    frame();
    frame();
    frame();
    // A baseline taken once the first frames have made the icons and the preview; from here on
    // only changes to the count matter.
    const std::uintptr_t icons_and_preview = sink.made;
    EXPECT_EQ(sign_ui::typed_preview(app_).text, "Ann Lee");
    frame();
    EXPECT_EQ(sink.made, icons_and_preview);
    sign_ui::signature_pad(app_).typed = "Ann";
    frame();
    // New text costs exactly one texture, and the preview must already point to it.
    EXPECT_EQ(sink.made, icons_and_preview + 1);
    EXPECT_EQ(sign_ui::typed_preview(app_).texture, sink.made);
    EXPECT_EQ(sign_ui::typed_preview(app_).text, "Ann");
    icons::set_texture_sink(nullptr);
}

// ---- the space audit and recovery rows ----

TEST_F(SignScreens, SpaceTableShowsTheRowsWithBytesAndTheTotal) {
    open("a.pdf", testing::PdfBuilder::letter_pages(1).build());
    using C = optimize::SpaceCategory;
    // Shows the dialog with the given rows and returns its label texts in drawing order.
    const auto show = [&](std::vector<optimize::SpaceUsage> rows) {
        tools::space_audit(app_).rows = std::move(rows);
        app_.dialog = Dialog{Dialog::Kind::AuditSpace};
        frame();
        frame();
        std::vector<std::string> out;
        bool in_dialog = false;
        for (const Node& n : registry_.nodes()) {
            // Labels are collected only after the dialog's title has gone by, which keeps the main
            // window's out. The flag is set after this check, so the title itself isn't collected.
            if (in_dialog && n.role == Role::Label && n.label) out.push_back(*n.label);
            in_dialog = in_dialog || n.label == "Space Audit";
        }
        return out;
    };
    // Categories without bytes are left out, yet the total stays and reads 100.00% even when it is
    // 0.
    EXPECT_EQ(show({{0, 0.0, C::Images}, {0, 0.0, C::Fonts}}),
              (std::vector<std::string>{"Description", "Bytes", "Percentage", "Total", "0", "100.00%"}));
    // The empty category in the middle is skipped, the order of the others is kept, and 1234567
    // and 2469134 add up to 3703701.
    EXPECT_EQ(show({{1234567, 100.0 / 3, C::Fonts}, {0, 0.0, C::Images}, {2469134, 200.0 / 3, C::DocumentOverhead}}),
              (std::vector<std::string>{"Description", "Bytes", "Percentage", "Fonts", "1234567", "33.33%",
                                        "Document Overhead", "2469134", "66.67%", "Total", "3703701", "100.00%"}));
    click("OK");
    // Closing the audit leads back to the optimize dialog, not to the document.
    EXPECT_EQ(app_.dialog, Dialog{Dialog::Kind::Optimize});
}

TEST_F(SignScreens, RecoveryRowsTellTheAge) {
    constexpr std::uint64_t kNow = 1'000'000;
    // The ages sit on the borders between units and are rounded down: 59 seconds is still "just
    // now", 3599 seconds is 59 minutes and 3600 is one hour. Hours don't turn into days, so 172800
    // seconds reads 48 h.
    const struct {
        std::uint64_t age;
        bool encrypted;
        std::string_view text;
    } ages[] = {{59, false, "just now"},  {60, false, "1 min ago"}, {3599, false, "59 min ago"},
                {3600, false, "1 h ago"}, {172800, false, "48 h ago"}, {300, true, "5 min ago \u00B7 password-protected"}};
    std::vector<recovery::RecoveryMeta> entries;
    for (const auto& a : ages)
        entries.push_back({.key = "k", .name = fmt::format("d{}.pdf", a.age), .saved_at = kNow - a.age, .encrypted = a.encrypted});
    // Saved 50 seconds after "now", as after a clock change. An unsigned subtraction would wrap to
    // a huge age; the row has to read "just now".
    entries.push_back({.key = "f", .name = "future.pdf", .saved_at = kNow + 50, .encrypted = false});
    headless::frame(registry_, [&] {
        widgets::begin_window("rows");
        tools::recovery_heading(theme::palette().accent);
        if (ImGui::BeginTable("##t", 2)) {
            tools::recovery_rows(entries, kNow, theme::palette().text_secondary);
            ImGui::EndTable();
        }
        widgets::end_window();
    });
    std::vector<std::string> labels;
    for (const Node& n : registry_.nodes())
        if (n.role == Role::Label && n.label) labels.push_back(*n.label);
    // One heading and two labels for each entry, 15 in all. Checked as a hard stop because the
    // indices below depend on it.
    ASSERT_EQ(labels.size(), 1 + 2 * entries.size());
    EXPECT_EQ(labels[0], "Recover unsaved documents?");
    // Entry i has its name at 1 + 2i and its age at 2 + 2i. The loop covers the table's entries;
    // the added future one is the last label, checked after it.
    for (std::size_t i = 0; i < std::size(ages); ++i) {
        EXPECT_EQ(labels[1 + 2 * i], entries[i].name);
        EXPECT_EQ(labels[2 + 2 * i], ages[i].text);
    }
    EXPECT_EQ(labels.back(), "just now");
}

}  // namespace
}  // namespace qw::ui
