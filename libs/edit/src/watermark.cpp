/*
 * Draws text or a picture across pages as a watermark, or a colour or picture as a background.
 * Both entry points check the page indices, remove earlier stamps of their kind when asked, then
 * build a drawing for each page and hand it to stamp_page. The drawing names its graphics state,
 * font and picture, so these names must agree with the resources registered by stamp_page. The
 * first failure ends the call, with the pages before it already changed.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "pages.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/edit/stamps.hpp"
#include "quirewell/fonts/metrics.hpp"

namespace qw::edit {

namespace {

constexpr double kMinAutoSize = 6, kMaxAutoSize = 300;  // automatic watermark text stays legible and on the page
constexpr double kMinExtent = 0.01;                     // keeps fitting divisions finite

std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Resources, the picture's name and the marked stream for one stamped page.
Result<void> stamp_page(cos::Document& document, const pagetree::Page& page, double opacity, const Picture& picture,
                        std::string_view kind, const std::string& content, bool behind) {
    // Must come before the picture step: add_picture_resource starts from the page's own
    // /Resources, so a page that inherits them would end up with a dictionary holding just the
    // picture.
    if (auto added = add_page_resources(document, page, opacity, std::nullopt); !added) return added;
    if (picture.present()) {
        if (auto added = add_picture_resource(document, page.id, picture); !added) return added;
    }
    return add_marked_stream(document, page.id, kind, as_bytes(content), behind);
}

}  // namespace

// Fits the picture to a w by h page, times `scale`, and centres it, moved by dx and dy and turned
// counterclockwise by `rotation` degrees. It writes no q or Q, so its matrices stay in force for
// whatever follows.
std::string place_picture(const Picture& picture, double w, double h, double scale, double rotation, double dx,
                          double dy) {
    const double pw = std::max(picture.width, kMinExtent), ph = std::max(picture.height, kMinExtent);
    // The smaller ratio wins, so the whole picture fits at scale 1 without rotation: 200 by 100 on
    // a 612 by 792 page gives min(3.06, 7.92) = 3.06, drawn 612 by 306.
    double fit = w / pw;
    if (!std::isnan(h / ph)) fit = std::min(fit, h / ph);
    // A zero, negative or non-finite scale counts as 1.
    const double s = std::isfinite(scale) && scale > 0 ? scale : 1;
    const double f = s * fit, dw = f * pw, dh = f * ph;
    // Kind 1 is drawn from a unit square, so its matrix carries the full drawn size; other kinds
    // take only the factor. The shift by half the drawn size puts the centre at the origin, which
    // the rotation then turns about.
    const std::string inner = picture.kind == 1
        ? fmt::format("{} 0 0 {} {} {} cm", fmt_number(dw), fmt_number(dh), fmt_number(-0.5 * dw), fmt_number(-0.5 * dh))
        : fmt::format("{} 0 0 {} {} {} cm", fmt_number(f), fmt_number(f), fmt_number(-0.5 * dw), fmt_number(-0.5 * dh));
    const double radians = rotation * std::numbers::pi / 180;
    const double c = std::cos(radians), sn = std::sin(radians);
    // A later cm acts on the picture first, so `inner` has to follow the rotation and move.
    return fmt::format("{} {} {} {} {} {} cm\n{}\n/QWPic{} Do\n", fmt_number(c), fmt_number(sn), fmt_number(-sn),
                       fmt_number(c), fmt_number(w * 0.5 + dx), fmt_number(h * 0.5 + dy), inner,
                       picture.object_number);
}

// Merges the picture into copies of /Resources and /XObject and stores them directly in the page,
// so dictionaries shared by reference with other pages stay unchanged. Adding the same picture
// again sets the same key.
Result<void> add_picture_resource(cos::Document& document, cos::ObjectId page_id, const Picture& picture) {
    cos::Dictionary page;
    if (std::optional<cos::Object> object = detail::page_object(document, page_id)) page = *object->dict();
    auto copied = [&](const cos::Object* value) {
        const cos::Resolved target = document.lookup(value);
        return target->dict() ? *target->dict() : cos::Dictionary();
    };
    cos::Dictionary resources = copied(page.get("Resources"));
    cos::Dictionary xobjects = copied(resources.get("XObject"));
    xobjects.set(fmt::format("QWPic{}", picture.object_number),
                 cos::Object(cos::ObjectId{picture.object_number, picture.generation}));
    resources.set("XObject", cos::Object(std::move(xobjects)));
    auto stored = document.update_dictionary(
        page_id, [&](cos::Dictionary& d) { d.set("Resources", cos::Object(std::move(resources))); });
    if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
    return {};
}

Result<void> add_watermark(cos::Document& document, std::span<const std::uint64_t> indices,
                           const WatermarkSettings& settings, bool replace) {
    const std::vector<pagetree::Page> pages = pagetree::list_pages(document);
    // Checked before stamps are touched, so one bad index changes no page.
    if (auto missing = detail::first_missing(indices, pages.size())) return std::unexpected(Error::page_missing(*missing));
    const bool picture = settings.picture.present();
    if (!picture && cos::trim_white_space(settings.text).empty())
        return std::unexpected(Error::message("type the watermark text first"));
    // Opacity outside 0 to 1 passes and is clamped below; a font size of 0 asks for automatic
    // sizing.
    if (!std::isfinite(settings.opacity) || !std::isfinite(settings.rotation) || !std::isfinite(settings.font_size) ||
        settings.font_size < 0)
        return std::unexpected(Error::message("invalid watermark settings"));
    // Comes after the checks, so refused settings don't cost a page its old watermark.
    if (replace) {
        if (auto removed = remove_stamps(document, indices, StampKind::Watermark); !removed)
            return std::unexpected(removed.error());
    }
    const std::vector<std::string> lines = detail::split_lines(settings.text);
    const double opacity = std::clamp(settings.opacity, 0.0, 1.0);
    const std::int64_t percent = opacity_percent(opacity);
    const double radians = settings.rotation * std::numbers::pi / 180;
    const double c = std::cos(radians), s = std::sin(radians);
    for (std::uint64_t index : indices) {
        // The list predates remove_stamps and earlier rounds of this loop, so the page is fetched
        // anew.
        const pagetree::Page page = detail::refreshed(document, pages[index]);
        const auto [w, h] = pagetree::page_size(page.dictionary, document);
        std::string content = begin_pagination_artifact(StampKind::Watermark, "Watermark", page_matrix(document, page));
        if (picture) {
            content += fmt::format("/QWGS{} gs\n", percent);
            content += place_picture(settings.picture, w, h, settings.scale, settings.rotation,
                                     settings.horizontal_offset, settings.vertical_offset);
        } else {
            double size = settings.font_size;
            if (!(size > 0)) {
                double widest = kMinExtent;
                for (const std::string& line : lines) widest = std::max(widest, fonts::helvetica_width(line, 1));
                size = std::clamp(std::sqrt(w * w + h * h) * 0.5 / widest, kMinAutoSize, kMaxAutoSize);
            }
            content += fmt::format("/QWGS{} gs\n{} {} {} {} {} {} cm\nBT\n/QWHelv {} Tf\n{}\n", percent, fmt_number(c),
                                   fmt_number(s), fmt_number(-s), fmt_number(c),
                                   fmt_number(w * 0.5 + settings.horizontal_offset),
                                   fmt_number(h * 0.5 + settings.vertical_offset), fmt_number(size),
                                   fill_rgb(settings.colour));
            const double lh = 1.15 * size;
            const double k = static_cast<double>(lines.size());
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const double x = -0.5 * fonts::helvetica_width(lines[i], size);
                // Centres the block of lines on the origin, with each baseline lowered by 0.35 of
                // the size so that the letters straddle their line's centre. Two lines at size 100
                // get baselines 22.5 and -92.5.
                const double y = (k - 1) * lh * 0.5 - static_cast<double>(i) * lh - 0.35 * size;
                content += show_text_at(lines[i], x, y);
            }
            content += "ET\n";
        }
        content += kEndPaginationArtifact;
        if (auto done = stamp_page(document, page, opacity, settings.picture, "Watermark", content, settings.behind); !done)
            return done;
    }
    return {};
}

// Unlike for a watermark, a non-finite opacity becomes 1 instead of an error, and `behind` is
// fixed to true. A picture is centred without rotation or offset, and replaces the colour fill.
Result<void> add_background(cos::Document& document, std::span<const std::uint64_t> indices,
                            const BackgroundSettings& settings, bool replace) {
    const std::vector<pagetree::Page> pages = pagetree::list_pages(document);
    if (auto missing = detail::first_missing(indices, pages.size())) return std::unexpected(Error::page_missing(*missing));
    if (replace) {
        if (auto removed = remove_stamps(document, indices, StampKind::Background); !removed)
            return std::unexpected(removed.error());
    }
    const double opacity = std::isfinite(settings.opacity) ? std::clamp(settings.opacity, 0.0, 1.0) : 1.0;
    const std::int64_t percent = opacity_percent(opacity);
    for (std::uint64_t index : indices) {
        const pagetree::Page page = detail::refreshed(document, pages[index]);
        const auto [w, h] = pagetree::page_size(page.dictionary, document);
        std::string content = begin_pagination_artifact(StampKind::Background, "Background", page_matrix(document, page));
        if (settings.picture.present())
            content += fmt::format("/QWGS{} gs\n", percent) + place_picture(settings.picture, w, h, settings.scale, 0, 0, 0);
        else
            content += fmt::format("/QWGS{} gs\n{}\n0 0 {} {} re f\n", percent, fill_rgb(settings.colour), fmt_number(w),
                                   fmt_number(h));
        content += kEndPaginationArtifact;
        if (auto done = stamp_page(document, page, opacity, settings.picture, "Background", content, true); !done)
            return done;
    }
    return {};
}

}  // namespace qw::edit
