// The certificate viewer: a chain column with the root on top, and the selected certificate's
// summary, details and trust.
#include "sign/dialog_certificate_viewer.hpp"

#include "sign/sign_ui.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "quirewell/sign/signature.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::sign_ui {

namespace {

// Computes digests, self-signedness and issuer links for a list of certificates when the viewer
// opens, keeps them in a record shared by its frames, and draws the chain and one tab from that
// record. The host calls the dialog function once a frame; it reads the session's trust list,
// draws the body and gets back a close flag and at most one action, which it carries out after
// drawing. Lists run upwards from index 0: the certificate at i + 1 is taken as the possible
// issuer of the one at i, and the facts, the trust text and the drawing order all rest on that.
constexpr float kChainWidth = 200, kDetailsWidth = 440, kChainIndent = 12;

// The position in the array is the bit number, so the order is part of the meaning: bit 0 is
// "Digital Signature" and bit 5 "Certificate Signing".
constexpr std::array<std::string_view, 9> kKeyUsageNames = {
    "Digital Signature", "Non-Repudiation", "Key Encipherment", "Data Encipherment", "Key Agreement",
    "Certificate Signing", "CRL Signing", "Encipher Only", "Decipher Only"};

bool in_list(std::span<const sign::Certificate> list, const sign::Certificate& c) {
    return std::ranges::find(list, c) != list.end();
}

}  // namespace

std::string hex_bytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Two digits and a space per byte cover the result, which is one character shorter: {0x0A,
    // 0xFF} reserves 6 and gives "0A FF".
    out.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) out += fmt::format("{}{:02X}", i ? " " : "", bytes[i]);
    return out;
}

std::string key_usage_text(std::uint16_t bits) {
    std::string out;
    // Bits above 8 have no name and are passed over: 0x0021 gives "Digital Signature, Certificate
    // Signing", while 0x0200 alone gives "None".
    for (std::size_t i = 0; i < kKeyUsageNames.size(); ++i)
        if (bits & (1u << i)) out += fmt::format("{}{}", out.empty() ? "" : ", ", kKeyUsageNames[i]);
    return out.empty() ? std::string("None") : out;
}

std::vector<CertificateFacts> certificate_facts(std::span<const sign::Certificate> list) {
    std::vector<CertificateFacts> out;
    out.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const sign::Certificate& c = list[i];
        CertificateFacts f;
        f.sha1 = hex_bytes(sign::digest(sign::DigestAlgorithm::Sha1, {sign::BytesView(c.encoding)}));
        f.sha256 = c.sha256_fingerprint();
        // Equal names alone prove nothing, since anyone can write them; the certificate's own key
        // must verify its signature too.
        f.self_signed = c.subject.encoding == c.issuer.encoding && c.verify_issued_by(c.public_key);
        // The bounds test comes first because the last certificate has no next one; its link is
        // false. A sound chain of three gives true, true, false.
        f.issued_by_next = i + 1 < list.size() && c.issuer.encoding == list[i + 1].subject.encoding &&
                           c.verify_issued_by(list[i + 1].public_key);
        out.push_back(std::move(f));
    }
    return out;
}

CertificateViewerState& certificate_viewer_state(App& app) { return app.dialog_records.get<CertificateViewerState>(); }
const CertificateViewerState& certificate_viewer_state(const App& app) {
    return app.dialog_records.get<CertificateViewerState>();
}

void open_certificate_viewer(App& app, std::vector<sign::Certificate> certificates) {
    CertificateViewerState& v = certificate_viewer_state(app);
    // The facts are worked out before the list is moved from on the next line; the other way round
    // they would describe a moved-from vector.
    v.facts = certificate_facts(certificates);
    v.certificates = std::move(certificates);
    v.selected = 0;
    v.tab = CertificateTab::Summary;
    app.dialog = Dialog{Dialog::Kind::CertificateViewer};
}

std::vector<std::pair<std::string, std::string>> summary_rows(const sign::Certificate& c) {
    // A missing key usage reads "Any" here, but one that is present with no named bit set reads
    // "None"; the Details tab calls the missing case "Not present".
    return {{"Issued to", c.subject.format()},
            {"Issued by", c.issuer.format()},
            {"Valid from", sign::to_string(c.not_before)},
            {"Valid to", sign::to_string(c.not_after)},
            {"Intended usage", c.key_usage ? key_usage_text(*c.key_usage) : std::string("Any")}};
}

// `f` has to be the facts of this same certificate, taken at the same index; nothing here checks
// that the two belong together.
std::vector<std::pair<std::string, std::string>> details_rows(const sign::Certificate& c, const CertificateFacts& f) {
    return {{"Version", fmt::format("{}", c.version)},
            {"Serial number", sign::hex_string(c)},
            {"Issuer", c.issuer.format()},
            {"Subject", c.subject.format()},
            {"Validity starts", sign::to_string(c.not_before)},
            {"Validity ends", sign::to_string(c.not_after)},
            {"Public key", sign::key_description(c.public_key)},
            {"Basic constraints", c.is_ca ? "Certificate authority" : "End entity"},
            {"Key usage", c.key_usage ? key_usage_text(*c.key_usage) : std::string("Not present")},
            {"Self-signed", f.self_signed ? "Yes" : "No"},
            {"SHA-1 digest", f.sha1},
            {"SHA-256 digest", f.sha256}};
}

std::string_view trust_text(const CertificateViewerState& state, std::span<const sign::Certificate> trusted) {
    constexpr std::string_view kUntrusted = "This certificate is not trusted. Signatures made with it show an unknown identity.";
    // Without a list, or with a selection past its end, the answer is the untrusted text. All
    // results are string literals, so the returned view stays valid after the state changes.
    if (!state.certificates || state.selected >= state.certificates->size()) return kUntrusted;
    const std::vector<sign::Certificate>& list = *state.certificates;
    if (in_list(trusted, list[state.selected])) return "This certificate is in your list of trusted certificates.";
    // Only through links that verify: a trusted certificate further up that never issued the
    // ones below it vouches for nothing.
    for (std::size_t j = state.selected + 1; j < list.size(); ++j) {
        // facts[j - 1] holds the link from j - 1 up to j, so the link is tested before the
        // certificate it leads to. With index 0 selected and the trusted one at 2, both facts[0]
        // and facts[1] must hold; a missing fact counts as a broken link.
        if (j - 1 >= state.facts.size() || !state.facts[j - 1].issued_by_next) break;
        if (in_list(trusted, list[j])) return "This certificate is trusted through a certificate above it in the chain.";
    }
    return kUntrusted;
}

std::pair<bool, CertificateViewerAction> certificate_viewer(CertificateViewerState& state,
                                                            std::span<const sign::Certificate> trusted,
                                                            const theme::Palette& p) {
    bool close = false;
    CertificateViewerAction action;
    const std::vector<sign::Certificate> none;
    // Binds to the empty local list when the record has none, so the code below needs no further
    // null checks.
    const std::vector<sign::Certificate>& list = state.certificates ? *state.certificates : none;
    // Makes facts[i] valid for every index of the list, which the Details tab relies on. Only the
    // counts are compared, so code that puts in another list of the same length must set the facts
    // as well, as opening does.
    if (state.facts.size() != list.size()) state.facts = certificate_facts(list);

    dialogs::title("Certificate Viewer");
    dialogs::coloured_label(p.text_secondary, "This dialog shows the details of a certificate and its chain.");
    ImGui::Dummy({0, 8});
    // The empty case is split off because size() - 1 would wrap round to a huge index.
    state.selected = std::min(state.selected, list.empty() ? 0 : list.size() - 1);

    // The chain, root on top.
    ImGui::BeginGroup();
    // An item of no height that holds the group at its full width, so the details column stays put
    // whatever the labels are.
    ImGui::Dummy({kChainWidth, 0});
    for (std::size_t d = 0; d < list.size(); ++d) {
        // Row 0 is the last certificate: with three in the list, the rows show indices 2, 1 and 0.
        const std::size_t index = list.size() - 1 - d;
        const float indent = static_cast<float>(d) * kChainIndent;
        if (indent > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
        // The text after "##" is not shown but goes into the ImGui ID, so two certificates with
        // the same display name remain separate rows.
        const std::string label = fmt::format("{}##chain{}", list[index].display_name(), index);
        // Each row gives up its indent in width, so the right edges line up. At the eighteenth row
        // 200 - 17 * 12 is -4, hence the floor of 1.
        if (widgets::selectable(label.c_str(), index == state.selected, std::max(kChainWidth - indent, 1.0f)))
            state.selected = index;
    }
    ImGui::EndGroup();
    ImGui::SameLine(0, 16);

    ImGui::BeginGroup();
    ImGui::Dummy({kDetailsWidth, 0});
    if (state.selected < list.size()) {
        const sign::Certificate& c = list[state.selected];
        constexpr std::array<std::pair<std::string_view, CertificateTab>, 3> kTabs = {
            {{"Summary", CertificateTab::Summary}, {"Details", CertificateTab::Details}, {"Trust", CertificateTab::Trust}}};
        for (std::size_t i = 0; i < kTabs.size(); ++i) {
            if (i) ImGui::SameLine(0, 6);
            // The tab changes before the switch below reads it, so a click shows the new tab in
            // the same frame.
            if (widgets::dialog_button(kTabs[i].first, state.tab == kTabs[i].second).clicked) state.tab = kTabs[i].second;
        }
        ImGui::Dummy({0, 8});
        switch (state.tab) {
            case CertificateTab::Summary: certificate_grid("##summary", summary_rows(c), kDetailsWidth, p); break;
            case CertificateTab::Details:
                certificate_grid("##details", details_rows(c, state.facts[state.selected]), kDetailsWidth, p);
                break;
            case CertificateTab::Trust:
                ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kDetailsWidth);
                widgets::label(trust_text(state, trusted));
                ImGui::PopTextWrapPos();
                ImGui::Dummy({0, 8});
                // The button is there only while the certificate itself is missing from the list;
                // being trusted through the chain does not hide it.
                if (!in_list(trusted, c) && widgets::dialog_button("Add to Trusted Certificates", false).clicked)
                    action = {CertificateViewerAction::Kind::Trust, c};
                break;
        }
        ImGui::Dummy({0, 8});
        if (widgets::dialog_button("Export\u2026", false).clicked) action = {CertificateViewerAction::Kind::Export, c};
    }
    ImGui::EndGroup();

    ImGui::Dummy({0, 10});
    // Pushes the button to the right edge; the floor of 0 keeps it from moving left when the space
    // is too narrow.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - dialogs::button_width("OK")));
    dialogs::ok_button(close);
    return {close, std::move(action)};
}

void certificate_viewer_dialog(App& app, dialogs::DialogOutcome& out) {
    // With no list there is nothing to draw, so the host is asked to close the dialog.
    if (!certificate_viewer_state(app).certificates) {
        out.close = true;
        return;
    }
    const auto trust = app.session.trust();  // held for the frame: trusting replaces the session's list
    const std::span<const sign::Certificate> trusted =
        trust ? std::span<const sign::Certificate>(*trust) : std::span<const sign::Certificate>{};
    auto [close, action] = certificate_viewer(certificate_viewer_state(app), trusted, out.palette);
    // Keeps a close that was already requested before this call.
    out.close = out.close || close;
    // An action carries its own copy of the certificate; an empty one means no button was pressed.
    if (!action.certificate) return;
    if (action.kind == CertificateViewerAction::Kind::Trust) sign_ui::refresh_signatures(app, *action.certificate);
    if (action.kind == CertificateViewerAction::Kind::Export) export_certificate(app, *action.certificate);
}

void certificate_grid(const char* id, std::span<const std::pair<std::string, std::string>> rows, float width,
                      const theme::Palette& p) {
    // 12 pt between the columns and 5 pt between rows: half on each side of a cell.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {6, 2.5f});
    // EndTable may be called only when BeginTable returned true, while the style variable is
    // popped either way.
    if (ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit, {width, 0})) {
        ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
        for (const auto& [label, value] : rows) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            dialogs::coloured_label(p.text_secondary, label);
            ImGui::TableNextColumn();
            // A wrap position of 0 wraps at the right end of the column, so long names and digests
            // run over several lines.
            ImGui::PushTextWrapPos(0);
            widgets::label(value);
            ImGui::PopTextWrapPos();
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

}  // namespace qw::ui::sign_ui
