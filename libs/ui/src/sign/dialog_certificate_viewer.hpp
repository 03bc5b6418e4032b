// The certificate viewer: the certificate and its chain, their Summary, Details and Trust tabs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/sign/certificate.hpp"
#include "core/app.hpp"
#include "widgets/theme.hpp"
#include "dialogs/dialog_kit.hpp"

namespace qw::ui::sign_ui {

// The viewer's record while it shows a list.
CertificateViewerState& certificate_viewer_state(App& app);
const CertificateViewerState& certificate_viewer_state(const App& app);

struct CertificateViewerAction {
    enum class Kind : std::uint8_t { Trust = 0, Export = 1, None = 2 };
    Kind kind = Kind::None;
    std::optional<sign::Certificate> certificate;
};

// Each byte as two upper-case hexadecimal digits, joined by single spaces.
std::string hex_bytes(std::span<const std::uint8_t> bytes);
// The names of the set key-usage bits in bit order, joined by ", "; "None" when none is set.
std::string key_usage_text(std::uint16_t bits);
// Digests, self-signedness and the issued-by link of each certificate, in list order.
std::vector<CertificateFacts> certificate_facts(std::span<const sign::Certificate> certificates);
// Puts the list in the viewer with the first certificate selected on the Summary tab, and opens it.
void open_certificate_viewer(App& app, std::vector<sign::Certificate> certificates);
// The Summary or Details rows of a certificate, label first.
std::vector<std::pair<std::string, std::string>> summary_rows(const sign::Certificate& certificate);
std::vector<std::pair<std::string, std::string>> details_rows(const sign::Certificate& certificate,
                                                              const CertificateFacts& facts);
// The Trust tab's text for the selected certificate.
std::string_view trust_text(const CertificateViewerState& state, std::span<const sign::Certificate> trusted);
// One frame of the viewer's body: whether to close, and what to do with a certificate.
std::pair<bool, CertificateViewerAction> certificate_viewer(CertificateViewerState& state,
                                                            std::span<const sign::Certificate> trusted,
                                                            const theme::Palette& palette);
// The dialog host's CertificateViewer case: trusting or exporting keeps it open.
void certificate_viewer_dialog(App& app, dialogs::DialogOutcome& out);

// A two-column grid: labels in the secondary text colour, values wrapped, `width` wide.
void certificate_grid(const char* id, std::span<const std::pair<std::string, std::string>> rows, float width,
                      const theme::Palette& palette);

}  // namespace qw::ui::sign_ui
