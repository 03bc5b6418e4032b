// The signature screens around the Signatures panel: the entry actions and what they do, the
// certificate viewer, and the Signature dialog that makes a signature or initials.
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
#include "quirewell/sign/validation.hpp"
#include "core/app.hpp"
#include "widgets/theme.hpp"

namespace qw::ui::dialogs {
struct DialogOutcome;
}

namespace qw::ui::sign_ui {

// ---- the panel's entry actions ----

// The certificate "Add to trusted certificates" trusts: the top of the verified chain, else the
// signer's; none when the entry is not Unknown or carries neither.
const sign::Certificate* certificate_to_trust(const sign::SignatureStatus& entry);
// The signer's certificate first, then each chain certificate with another encoding.
std::vector<sign::Certificate> certificates_to_show(const sign::SignatureStatus& entry);
// The buttons under a signed entry.
void signature_actions(const sign::SignatureStatus& entry, std::optional<SignatureRequest>& slot);
// "{} (signed version).pdf" from the document's name without every trailing ".pdf".
std::string signed_version_name(std::string_view document_name);
// Opens the first `signed_length` bytes of the active document in a new tab.
void open_signed_version(App& app, std::uint64_t signed_length);
// Writes the certificate as PEM text, "{display name}.cer", into a chosen folder.
void export_certificate(App& app, const sign::Certificate& certificate);

// ---- the certificate viewer ----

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

// ---- the Signature dialog ----

inline constexpr float kPadWidth = 460, kPadHeight = 150;
inline constexpr int kPreviewWidth = 920, kPreviewHeight = 300;

// "Apply" is enabled: a stroke of two points or more when drawn, text beyond white space when typed.
bool has_content(const SignaturePad& pad);
// Adds a point, in pad units, to the last stroke unless it lies within 0.002 (|dx| + |dy|) of its last.
void add_pad_point(SignaturePad& pad, Point point);
// The text in the script font, centred in a 920 × 300 coverage image (255 ink, 0 clear), row by
// row; empty when nothing of it can be drawn.
std::vector<std::uint8_t> typed_preview_image(std::string_view text);
// Closed polygons (points in pixels, y downwards) filled by the non-zero rule into a coverage
// image, sampled at each row's middle.
using Polygon = std::vector<std::array<double, 2>>;
std::vector<std::uint8_t> fill_polygons(std::span<const Polygon> polygons, int width, int height);
// "Type" and "Draw", the current one primary.
void signature_mode_switch(bool& drawn);
// "Apply" (enabled only with content) at the right edge, "Cancel" to its left.
void apply_cancel_buttons(const SignaturePad& pad, bool& apply, bool& cancel);
// "Clear" at the left, which empties strokes and text, then apply_cancel_buttons.
void signature_pad_buttons(SignaturePad& pad, bool& apply, bool& cancel);
// The dialog host's Signature case.
void signature_pad_dialog(App& app, dialogs::DialogOutcome& out);

}  // namespace qw::ui::sign_ui

namespace qw::ui::dialogs {

// 10 pt of space, then the pad's button row; (apply, cancel).
std::pair<bool, bool> button_row(SignaturePad& pad);
// A two-column grid: labels in the secondary text colour, values wrapped, `width` wide.
void certificate_grid(const char* id, std::span<const std::pair<std::string, std::string>> rows, float width,
                      const theme::Palette& palette);

}  // namespace qw::ui::dialogs
