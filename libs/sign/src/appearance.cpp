/*
 * Builds the visible appearance of a signature as a self-contained form XObject. The text lines
 * come first, then each is laid out as its own absolutely placed text run, and the finished
 * content is compressed together with the one font it uses. With the name shown, the left half
 * holds the signer's name in large type and the right half the details; without it the details
 * take the full width. Coordinates start at the lower left corner of the box, not of the page.
 */
#include <algorithm>

#include <fmt/format.h>

#include "quirewell/content/content.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/fonts/metrics.hpp"
#include "quirewell/sign/pdf.hpp"

namespace qw::sign::pdf {
namespace {

void draw_line(std::string& out, double size, double x, double y, std::string_view text) {
    // Tm replaces the text matrix, so a line's position does not depend on the lines drawn before
    // it.
    out += fmt::format("/Helv {} Tf 1 0 0 1 {} {} Tm ", content::fmt_number(size, 2), content::fmt_number(x, 2),
                       content::fmt_number(y, 2));
    out += fonts::pdf_literal(fonts::to_win_ansi(text));
    out += " Tj\n";
}

std::vector<std::string> detail_lines(std::string_view signer_name, const Certificate& certificate,
                                      const SignRequest& request) {
    std::vector<std::string> lines;
    auto labelled = [&](std::string_view label, std::string_view text) {
        lines.push_back(request.show_labels ? std::string(label) + std::string(text) : std::string(text));
    };
    if (request.show_name) {
        // Without labels this is an empty string, which the erase at the end removes, as it does
        // an empty signer name.
        lines.push_back(request.show_labels ? "Digitally signed by" : "");
        lines.emplace_back(signer_name);
    }
    if (request.show_dn) labelled("DN: ", certificate.subject.format());
    if (request.show_reason && request.reason && !request.reason->empty()) labelled("Reason: ", *request.reason);
    if (request.show_location && request.location && !request.location->empty())
        labelled("Location: ", *request.location);
    if (request.show_date) labelled("Date: ", format_pdf_date(request.signing_time));
    std::erase_if(lines, [](const std::string& l) { return l.empty(); });
    return lines;
}

}  // namespace

cos::Object signature_appearance(const std::array<double, 4>& rect, std::string_view signer_name,
                                 const Certificate& certificate, const SignRequest& request) {
    const double w = std::max(0.0, rect[2] - rect[0]);
    const double h = std::max(0.0, rect[3] - rect[1]);
    std::string content;
    // A box of one unit or less in either direction gets an empty content stream, but still a
    // complete form object.
    if (w > 1 && h > 1) {
        const std::vector<std::string> lines = detail_lines(signer_name, certificate, request);
        const double p = std::clamp(0.06 * h, 1.0, 6.0);
        const double half = 0.5 * w;
        const double detail_x = request.show_name ? half + p : p;
        const double detail_width = std::max(1.0, w - detail_x - p);
        content += "BT\n0 g\n";
        if (request.show_name) {
            const double column = std::max(1.0, half - 2 * p);
            const double cap = std::max(4.0, std::min(0.4 * h, 36.0));
            // The width at size 1 scales linearly, so this quotient is the size at which the name
            // just fills the column. It is then held between 4 and the cap, and a name still too
            // wide is wrapped.
            double size = column / std::max(0.01, fonts::helvetica_width(signer_name, 1.0));
            size = std::max(4.0, std::min(size, cap));
            const auto wrapped = fonts::wrap_text(signer_name, size, column);
            const double n = static_cast<double>(wrapped.size());
            // Centres the block of name lines vertically. With h = 50, one line and size 20 the
            // block is 22 high, its top is at 36 and the baseline at 19.
            double y = (n * size * 1.1 + h) / 2 - 0.85 * size;
            for (const std::string& line : wrapped) {
                draw_line(content, size, p, y, line);
                y -= 1.1 * size;
            }
        }
        double s = std::min(12.0, h / static_cast<double>(std::max<std::size_t>(1, lines.size())) / 1.15);
        std::vector<std::string> wrapped;
        // Shrinking changes the wrapping, so the lines are wrapped again at each size. With h = 50
        // and five unwrapped lines, s goes 8.7, 7.8, 7.0 and stops, as 40.5 fits in 44. The floor
        // near 3 ends the loop even when the text does not fit.
        for (;;) {
            wrapped.clear();
            for (const std::string& line : lines)
                for (std::string& part : fonts::wrap_text(line, s, detail_width)) wrapped.push_back(std::move(part));
            if (s <= 3 || static_cast<double>(wrapped.size()) * s * 1.15 <= h - 2 * p) break;
            s *= 0.9;
        }
        double y = h - p - 0.9 * s;
        for (const std::string& line : wrapped) {
            draw_line(content, s, detail_x, y, line);
            y -= 1.15 * s;
        }
        content += "ET\n";
    }
    cos::Dictionary font{{"Type", cos::Object::name("Font")},
                         {"Subtype", cos::Object::name("Type1")},
                         {"BaseFont", cos::Object::name("Helvetica")},
                         {"Encoding", cos::Object::name("WinAnsiEncoding")}};
    cos::Dictionary dict{
        {"Type", cos::Object::name("XObject")},
        {"Subtype", cos::Object::name("Form")},
        {"BBox", cos::Object(cos::Array{cos::Object(0.0), cos::Object(0.0), cos::Object(w), cos::Object(h)})},
        {"Resources", cos::Object(cos::Dictionary{{"Font", cos::Object(cos::Dictionary{{"Helv", cos::Object(font)}})}})},
    };
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
    return cos::Object(filters::compress_stream(std::move(dict), {bytes, content.size()}));
}

}  // namespace qw::sign::pdf
