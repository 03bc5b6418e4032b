// What a Signatures panel entry offers and how the application carries it out: trusting the
// signer, opening the signed version and exporting the certificate.
#include "sign/sign_ui.hpp"

#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "quirewell/engine/files.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/sign/certificate_file.hpp"
#include "dialogs/dialog_kit.hpp"
#include "core/files.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::sign_ui {

// Decides which buttons a Signatures panel entry gets and carries out what they ask for.
// signature_actions only draws the buttons and writes the clicked one into a request slot, with
// copies of the certificates or the length it needs. The remaining functions act on the
// application: this one adds a certificate to the session's trusted list, and others open the
// signed bytes in a new tab or save a certificate as PEM.
void refresh_signatures(App& app, const sign::Certificate& certificate) {
    // The session may have no list yet, which counts as empty. The certificate joins a copy of the
    // present list, so those already trusted stay, and one already there isn't added twice.
    std::vector<sign::Certificate> trusted =
        app.session.trust() ? *app.session.trust() : std::vector<sign::Certificate>{};
    if (std::ranges::find(trusted, certificate) == trusted.end()) trusted.push_back(certificate);
    app.session.set_trusted_certificates(std::move(trusted));
}

// Only a signature of Unknown validity offers something to trust: the last certificate of its
// chain, or the signer's own when the chain is empty. The pointer refers into the entry and is
// good only as long as that lives.
const sign::Certificate* certificate_to_trust(const sign::SignatureStatus& entry) {
    if (entry.status != sign::Validity::Unknown) return nullptr;
    if (!entry.chain.empty()) return &entry.chain.back();
    return entry.certificate ? &*entry.certificate : nullptr;
}

std::vector<sign::Certificate> certificates_to_show(const sign::SignatureStatus& entry) {
    std::vector<sign::Certificate> out;
    if (!entry.certificate) return out;
    out.push_back(*entry.certificate);
    // The signer's certificate already stands first, so a chain that repeats it, such as signer,
    // CA, root, gives three certificates and not four.
    for (const sign::Certificate& c : entry.chain)
        if (c.encoding != entry.certificate->encoding) out.push_back(c);
    return out;
}

void signature_actions(const sign::SignatureStatus& entry, std::optional<SignatureRequest>& slot) {
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    bool first = true;
    const auto button = [&](std::string_view label) {
        // Buttons run along one line; one that would cross the right edge starts a new line.
        if (!first) {
            ImGui::SameLine(0, 6);
            if (ImGui::GetCursorScreenPos().x + dialogs::button_width(label) > right) ImGui::NewLine();
        }
        first = false;
        return widgets::dialog_button(label, false).clicked;
    };
    using K = SignatureRequest::Kind;
    // Starts a fresh request, replacing any in the slot. Without a click the slot stays as it was.
    const auto make = [&](K kind) -> SignatureRequest& {
        slot = SignatureRequest{kind};
        return *slot;
    };
    if (const sign::Certificate* c = certificate_to_trust(entry); c && button("Add to trusted certificates"))
        make(K::Trust).certificates = {*c};
    if (button("View signed version")) make(K::ViewSigned).signed_length = entry.signed_length;
    if (!entry.certificate) return;
    if (button("Show certificate\u2026")) make(K::ShowCertificates).certificates = certificates_to_show(entry);
    if (button("Export certificate\u2026")) make(K::ExportCertificate).certificates = {*entry.certificate};
}

// Repeated endings go too: "a.pdf.pdf" becomes "a (signed version).pdf". The match is
// case-sensitive, so "A.PDF" keeps its ending.
std::string signed_version_name(std::string_view name) {
    while (name.ends_with(".pdf")) name.remove_suffix(4);
    return fmt::format("{} (signed version).pdf", name);
}

void open_signed_version(App& app, std::uint64_t signed_length) {
    if (!app.active_tab || *app.active_tab >= app.tabs.size()) return;
    const engine::OpenDocument* doc = app.active_document();
    if (!doc) return;
    const cos::SharedBytes& file = doc->bytes();
    const std::size_t size = file ? file->size() : 0;
    // Never more than the file holds: of 1200 bytes, a signed length of 900 keeps the first 900,
    // and 1500 keeps all.
    const auto keep = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(signed_length, size));
    cos::SharedBytes bytes = file;
    // Bytes are copied only when the file is cut short; otherwise the new document shares the open
    // one's buffer.
    if (!file || static_cast<std::size_t>(keep) < size)
        bytes = cos::make_shared_bytes(file ? std::vector<std::uint8_t>(file->begin(), file->begin() + keep)
                                            : std::vector<std::uint8_t>{});
    // The open document's password is passed along for the signed version, which starts with the
    // same bytes.
    auto opened = engine::open_document_guarded(app.session, signed_version_name(doc->name()), std::nullopt,
                                                std::move(bytes), doc->password());
    if (!opened) {
        app.post(fmt::format("Couldn't open the signed version: {}", render::to_string(opened.error())));
        return;
    }
    const engine::OpenDocument* made = app.session.find(*opened);
    if (!made) return;
    app.tabs.emplace_back(made->id(), made->pages());
    // The new tab was appended last, so this brings it to the front.
    app.active_tab = app.tabs.size() - 1;
}

void export_certificate(App& app, const sign::Certificate& certificate) {
    const std::string pem = sign::to_pem(certificate.encoding);
    // A "/" in the name would leave only what follows it: unsafe characters become "_".
    const files::NamedOutput output{fmt::format("{}.cer", engine::file_name_safe(certificate.display_name())),
                                    cos::make_shared_bytes(std::vector<std::uint8_t>(pem.begin(), pem.end()))};
    files::save_bytes_with_dialog(app, std::span(&output, 1), "Export certificate");
}

}  // namespace qw::ui::sign_ui
