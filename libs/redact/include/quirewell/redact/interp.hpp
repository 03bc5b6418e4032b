// The content interpreter: rewrites a page's (or a form's) content so that nothing drawn under the
// redaction areas remains, or in count-only mode counts what would still be removed.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string_view>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "quirewell/content/content.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/fonts/font_info.hpp"
#include "quirewell/redact/redact.hpp"

namespace qw::redact::interp {

constexpr std::uint64_t kMaxFormDepth = 12;  // forms nested deeper are removed unexamined
// Operations interpreted for one page, forms included: forms drawing each other many times
// would otherwise cost fan-out^depth. Once spent, a form is treated as nested too deep.
constexpr std::uint64_t kDefaultOperationBudget = 50'000'000;
// What entering one form costs from the budget beside its operations: decoding and rewriting it.
constexpr std::uint64_t kFormEntryCost = 1'000;
// Replacement images and forms added for one page; past it a form is treated as nested too deep
// and an image to be blanked is removed whole, so a form drawn millions of times cannot fill memory.
constexpr std::size_t kMaxReplacements = 10'000;

using Matrix = content::Matrix;
constexpr Matrix kIdentity{1, 0, 0, 1, 0, 0};

// A composite font's vertical metrics (writing mode 1), in glyph units: where each glyph's
// vertical origin lies from its horizontal one, and how far the next glyph moves down.
struct VerticalMetrics {
    struct Metrics {
        double advance = -1000;  // w1y
        std::optional<double> origin_x;  // v_x; none: half the glyph's width
        double origin_y = 880;           // v_y
    };
    Metrics fallback;  // /DW2, [880 -1000] when absent
    std::map<std::uint32_t, std::pair<std::uint32_t, Metrics>> ranges;  // first CID -> (last CID, metrics), from /W2

    const Metrics& of(std::uint32_t cid) const;
};

// Entries of /W2 read from one font; a longer array is read this far.
constexpr std::size_t kMaxVerticalEntries = 1'000'000;

// The vertical metrics of a font written top to bottom (a Type 0 font whose CMap has writing
// mode 1); none for any other font.
std::shared_ptr<const VerticalMetrics> vertical_metrics(const cos::Document& document, const cos::Dictionary& font);

struct GraphicsState {
    std::shared_ptr<const fonts::FontInfo> font;
    std::shared_ptr<const VerticalMetrics> vertical;  // none: horizontal writing
    Matrix ctm = kIdentity;
    double font_size = 0;
    double char_spacing = 0;
    double word_spacing = 0;
    std::int64_t render_mode = 0;
    double horizontal_scaling = 1.0;
    double leading = 0;
    double rise = 0;
    cos::Bytes fill_pattern, stroke_pattern;  // the tiling patterns painting uses, by resource name
};

struct TextMatrices {
    Matrix text = kIdentity;
    Matrix line = kIdentity;
};

struct Context {
    std::optional<Area> page_box;             // hidden-text mode when present
    std::vector<cos::ObjectId> hidden_groups;  // optional-content groups whose content goes
    std::vector<cos::Bytes> issued_names;
    std::vector<Area> areas;
    ApplyReport& report;
    std::map<cos::Bytes, std::shared_ptr<const fonts::FontInfo>> fonts;
    std::map<cos::Bytes, std::shared_ptr<const VerticalMetrics>> vertical_fonts;
    std::uint64_t hidden_sections = 0;
    bool count_only = false;
    std::uint64_t operation_budget = kDefaultOperationBudget;  // for this page, forms included
    std::unordered_set<cos::Bytes> issued_lookup;              // issued_names, for quick tests
};

// A resource the content names, by its category (XObject, Properties, ExtGState, Pattern, Font).
struct NamedResource {
    cos::Bytes category;
    cos::Bytes name;
    cos::ObjectId id;
    friend bool operator==(const NamedResource&, const NamedResource&) = default;
};

struct Outcome {
    std::vector<std::optional<cos::ByteBuffer>> streams;  // none: the stream needs no change
    std::vector<std::pair<cos::Bytes, cos::ObjectId>> added_xobjects;
    // Cleaned copies of named property lists, for the Properties dictionary of the same resources.
    std::vector<std::pair<cos::Bytes, cos::ObjectId>> added_properties;
    // Redacted copies of graphics states (their soft masks) and tiling patterns, and Type 3 fonts
    // without the glyph procedures of glyphs removed and no longer shown (under the same name).
    std::vector<NamedResource> added_resources;
    std::uint64_t still_found = 0;
    // Resources whose use was dropped or replaced (name left empty); other pages may still name
    // the originals.
    std::vector<NamedResource> removed;
    // Property lists written directly in a Properties dictionary whose use was replaced by a
    // cleaned copy: found again by their value.
    std::vector<cos::Dictionary> removed_direct_properties;
};

// The categories of resources content names: XObject (Do), Properties (BDC, DP), ExtGState (gs),
// Pattern (scn, SCN) and Font (Tf).
inline constexpr std::array<std::string_view, 5> kNamedCategories{"XObject", "Properties", "ExtGState", "Pattern",
                                                                  "Font"};

// The names of the category the operations use.
std::set<cos::Bytes> used_names(std::span<const content::Operation> operations, cos::BytesView category);

// The resources naming the outcome's copies, without the names the content used before and no
// longer uses after.
cos::Dictionary rewritten_resources(const cos::Document& document, cos::Dictionary resources, const Outcome& outcome,
                                    std::span<const content::Operation> before,
                                    std::span<const content::Operation> after);

// Never fails and never changes an existing object; replacement images and forms are added.
Outcome interpret(cos::Document& document, Context& context, std::span<const std::vector<std::uint8_t>> streams,
                  const cos::Dictionary& resources, const Matrix& initial);

cos::Dictionary resource_dictionary(const cos::Document& document, const cos::Dictionary& resources,
                                    cos::BytesView key);
cos::Bytes unique_xobject_name(Context& context, const cos::Dictionary& xobjects);
// Even-odd clips that leave out every area overlapping the rectangle; none for a singular CTM.
std::optional<std::vector<content::Operation>> clip_outside(std::span<const Area> areas, const Matrix& ctm,
                                                            const Area& rect);

// An Integer when integral (and below 10^15), else a Real rounded to four decimals.
cos::Object content_number(double value);

void text_state_operation(GraphicsState& state, TextMatrices& text, const content::Operation& operation);

struct ShowResult {
    std::optional<std::vector<content::Operation>> replacement;  // none: keep the operation
    std::uint64_t glyphs = 0;  // removed, or in count-only mode that would be removed
    std::uint64_t partly_outside = 0;  // of those, glyphs reaching out of every area
    std::optional<Area> extent;  // the boxes of every glyph shown, in page space
    std::vector<std::uint32_t> removed_codes, kept_codes;  // of the glyphs shown
};
ShowResult show_text(std::span<const Area> areas, const std::optional<Area>& page_box, bool count_only,
                     GraphicsState& state, TextMatrices& text, const content::Operation& operation);

// ---- marked content ----

struct MarkedContent {
    cos::ByteBuffer content;  // the operations inside the sections with this MCID, written out
    bool shows_something = false;
    friend bool operator==(const MarkedContent&, const MarkedContent&) = default;
};
using MarkedContentInventory = std::map<std::int64_t, MarkedContent>;

// The marked content of one content stream by MCID (a page's streams are joined first).
MarkedContentInventory mcid_contents(std::span<const std::uint8_t> content);
// Whether the operation paints anything.
bool paints(const content::Operation& operation);

}  // namespace qw::redact::interp

namespace qw::redact {

// The MCID a structure element's kid names on `page`; `inherited_page` is the element's own /Pg.
std::optional<std::int64_t> mcid_of_kid(const cos::Object& kid, std::optional<cos::ObjectId> inherited_page,
                                        cos::ObjectId page);

}  // namespace qw::redact
