// Read-only questions about an open document, and the session clock.
#include <chrono>
#include <ctime>

#include <fmt/format.h>

#include "quirewell/cos/serialize.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/create/extract.hpp"
#include "quirewell/crypt/security.hpp"
#include "quirewell/edit/images.hpp"
#include "quirewell/edit/text.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/export/layout.hpp"
#include "quirewell/organize/boxes.hpp"
#include "quirewell/organize/organize.hpp"
#include "quirewell/organize/view.hpp"

namespace qw::engine {

namespace {

// Versions 1 to 3 are told apart by key length alone. For others the label comes from the crypt
// filter that stm_f names, the one used for streams; if no filter has that name, the label is the
// same as for a filter without encryption.
std::string method_label(const crypt::EncryptionParams& params) {
    if (params.v >= 1 && params.v <= 3) return params.length > 40 ? "RC4, 128-bit" : "RC4, 40-bit";
    for (const crypt::CryptFilter& filter : params.crypt_filters) {
        if (filter.name != params.stm_f) continue;
        switch (filter.method) {
            case crypt::CryptMethod::None: return "Attachments only";
            case crypt::CryptMethod::Rc4: return "RC4, 128-bit";
            case crypt::CryptMethod::AesV2: return "AES, 128-bit";
            case crypt::CryptMethod::AesV3: return "AES, 256-bit";
        }
    }
    return "Attachments only";
}

}  // namespace

// An unreadable document and a failed query both give an empty list, so callers can't tell them
// apart. The page queries below follow the same rule.
std::vector<organize::PageBoxes> OpenDocument::page_boxes() const {
    if (!edit_state_) return {};
    auto boxes = organize::page_boxes(edit_state_->document);
    if (!boxes) return {};
    // The move is needed because the vector sits inside the result object; returning it plainly
    // would copy it.
    return std::move(*boxes);
}

std::vector<std::string> OpenDocument::repair_notes() const {
    if (!edit_state_) return {};
    return edit_state_->document.warnings();
}

std::vector<edit::Paragraph> OpenDocument::page_paragraphs(std::uint64_t page) const {
    if (!edit_state_) return {};
    auto paragraphs = edit::page_paragraphs(edit_state_->document, page);
    if (!paragraphs) return {};
    return std::move(*paragraphs);
}

std::vector<edit::TextLine> OpenDocument::page_lines(std::uint64_t page) const {
    if (!edit_state_) return {};
    auto lines = edit::page_lines(edit_state_->document, page);
    if (!lines) return {};
    return std::move(*lines);
}

std::vector<edit::PlacedImage> OpenDocument::page_images(std::uint64_t page) const {
    if (!edit_state_) return {};
    auto images = edit::page_images(edit_state_->document, page);
    if (!images) return {};
    return std::move(*images);
}

// The title is used when the document asks for it to be displayed and it holds more than white
// space. In all other cases the document's name is shown.
std::string OpenDocument::display_title() const {
    if (edit_state_ && organize::display_doc_title(edit_state_->document)) {
        if (auto title = organize::info_string(edit_state_->document, "Title")) {
            std::string trimmed = cos::trim_white_space(*title);
            if (!trimmed.empty()) return trimmed;
        }
    }
    return name_;
}

std::expected<create::extract::ExtractedImage, std::string> OpenDocument::save_page_image(std::uint64_t page,
                                                                                         std::uint64_t image) const {
    if (!edit_state_) return std::unexpected(std::string("the document can't be read"));
    std::vector<edit::PlacedImage> images;
    // A failed listing leaves the vector empty, so it ends in the same "has no image" error as an
    // index that is too large.
    if (auto listed = edit::page_images(edit_state_->document, page)) images = std::move(*listed);
    if (image >= images.size()) return std::unexpected(fmt::format("page {} has no image {}", page + 1, image + 1));
    const edit::PlacedImage& placed = images[image];
    // Exporting works on an object id, and number 0 stands for an image without one.
    if (placed.object.number == 0) return std::unexpected(std::string("the image has no object"));
    auto exported = create::extract::export_image(edit_state_->document, placed.object);
    if (!exported) return std::unexpected(exported.error().display());
    return std::move(*exported);
}

// Counts annotations, not areas: one mark with several quads adds one.
std::size_t OpenDocument::redaction_mark_count() const {
    std::size_t n = 0;
    for (const render::AnnotationInfo& a : report().annotations)
        if (a.subtype == "Redact") ++n;
    return n;
}

// Describes the protection that will apply on saving when it has been changed, otherwise the one
// the file was opened with. No handler means no encryption, so removing the protection gives none
// here even before the document is saved.
std::optional<SecuritySummary> OpenDocument::security_summary() const {
    if (!edit_state_) return std::nullopt;
    const cos::Document& model = edit_state_->document;
    const bool pending = model.security_changed();
    const cos::HandlerRef& handler = pending ? model.write_handler() : model.read_handler();
    if (!handler) return std::nullopt;
    SecuritySummary s;
    s.method = method_label(handler->params);
    // The stored permissions are a signed number; the cast exposes its bits, so -4 becomes
    // 0xFFFFFFFC.
    s.permissions = static_cast<std::uint32_t>(handler->params.p);
    s.pending = pending;
    // Full access needs protection already in force and an opening by something other than the
    // user password. Pending protection reports false here, which is why allows_copying tests
    // pending first.
    s.full_access = !pending && !handler->opened_with_user_password;
    s.opened_as_owner = s.full_access;
    return s;
}

// Protection that is still pending does not limit the current session. For protection in force,
// full access outweighs a missing copy bit.
bool OpenDocument::allows_copying() const {
    const std::optional<SecuritySummary> security = security_summary();
    if (!security || security->pending) return true;
    return security->full_access || (security->permissions & permission::kCopy) != 0;
}

// ---- the clock ----

namespace {

constexpr CalendarDate kEpochDate{1970, 1, 1};

struct LocalTime {
    std::int64_t seconds = 0;  // Unix seconds shifted by the zone's offset
    bool valid = false;        // false: the system clock is before 1970
};

std::optional<std::int64_t> system_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    if (s < 0) return std::nullopt;
    return static_cast<std::int64_t>(s);
}

// The override's time in UTC, or the system time shifted into the local zone.
LocalTime local_time(const std::function<std::int64_t()>& clock) {
    // The override is taken as it is, without a zone offset, so a fixed clock gives the same
    // result in every time zone.
    if (clock) return {clock(), true};
    const std::optional<std::int64_t> now = system_seconds();
    if (!now) return {};
    std::time_t t = static_cast<std::time_t>(*now);
    std::tm tm{};
    std::int64_t offset = 0;
    // tm_gmtoff is in seconds east of UTC, 3600 for one hour ahead. If the conversion fails, the
    // offset stays 0 and the time reads as UTC.
    if (localtime_r(&t, &tm)) offset = tm.tm_gmtoff;
    std::int64_t shifted = 0;
    // Signed overflow is undefined in C++, so the sum goes through the checked builtin, and an
    // overflow gives an invalid time.
    if (__builtin_add_overflow(*now, offset, &shifted)) return {};
    return {shifted, true};
}

struct DateParts {
    std::int64_t year = 0;
    std::uint32_t month = 0, day = 0, hour = 0, minute = 0;
};

// Reads "D:YYYYMMDDHHmmSSZ" back; none for any other shape.
std::optional<DateParts> read_pdf_date(std::string_view text) {
    // The length test must come first: digits reads fixed positions up to 13 without checking
    // bounds. The seconds, at 14 and 15, are not looked at.
    if (text.size() != 17 || !text.starts_with("D:") || text.back() != 'Z') return std::nullopt;
    auto digits = [&](std::size_t at, std::size_t n) -> std::optional<std::uint32_t> {
        std::uint32_t v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            v = v * 10 + static_cast<std::uint32_t>(text[i] - '0');
        }
        return v;
    };
    auto y = digits(2, 4), mo = digits(6, 2), d = digits(8, 2), h = digits(10, 2), mi = digits(12, 2);
    if (!y || !mo || !d || !h || !mi) return std::nullopt;
    return DateParts{*y, *mo, *d, *h, *mi};
}

}  // namespace

// Reports a system clock before 1970 as none, where now_unix turns the same case into 0.
std::optional<std::int64_t> unix_seconds(const std::function<std::int64_t()>& clock) {
    if (clock) return clock();
    return system_seconds();
}

std::optional<std::int64_t> Session::clock_seconds() const { return unix_seconds(hooks.clock); }

std::int64_t Session::now_unix() const {
    if (hooks.clock) return hooks.clock();
    return system_seconds().value_or(0);
}

// Gets the calendar date by writing the shifted seconds as a PDF date and reading that text back,
// so the calendar arithmetic stays in cos::pdf_date. An invalid time or unexpected text falls back
// to the first day of 1970.
CalendarDate Session::now() const {
    const LocalTime t = local_time(hooks.clock);
    if (!t.valid) return kEpochDate;
    const auto parts = read_pdf_date(cos::pdf_date(t.seconds));
    if (!parts) return kEpochDate;
    return {parts->year, parts->month, parts->day};
}

std::string Session::stamp_caption(std::string_view author) const {
    static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Stays all zero when the time can't be read. The caption then says "at 12:00 am, Jan 00, 0"
    // instead of failing.
    DateParts parts;
    const LocalTime t = local_time(hooks.clock);
    if (t.valid)
        if (auto read = read_pdf_date(cos::pdf_date(t.seconds))) parts = *read;
    // Hours 0 and 12 both show as 12, and 13 shows as 1; the suffix tells the halves of the day
    // apart.
    const std::uint32_t hour12 = parts.hour % 12 == 0 ? 12 : parts.hour % 12;
    const std::string_view suffix = parts.hour >= 12 && parts.hour <= 23 ? "pm" : "am";
    // Keeps the table lookup in range: month 0 from an unread date becomes 1.
    const std::uint32_t month = std::clamp<std::uint32_t>(parts.month, 1, 12);
    const std::string name = cos::trim_white_space(author);
    // A name of nothing but white space counts as no author, and the "By" part is left out.
    const std::string prefix = name.empty() ? std::string() : fmt::format("By {} ", name);
    return fmt::format("{}at {}:{:02} {}, {} {:02}, {}", prefix, hour12, parts.minute, suffix, kMonths[month - 1],
                       parts.day, parts.year);
}

}  // namespace qw::engine
