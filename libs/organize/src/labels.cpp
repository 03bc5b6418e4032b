/*
 * Converts between the /PageLabels number tree in the catalog and a flat list of label ranges, and
 * formats single label numbers. A range holds from its first page until the next range begins, so
 * the list is kept sorted by first page, with one range per starting page. number_pages reads that
 * list, cuts a new range into it, joins ranges that merely continue the one before, and writes the
 * result back as a single node. Page indices count from zero.
 */
#include <algorithm>
#include <cctype>
#include <limits>
#include <unordered_set>

#include "quirewell/organize/labels.hpp"

namespace qw::organize {
namespace {

constexpr std::uint32_t kMaxLetterRepeat = 1000;  // a letter label never grows past this many letters

PageLabelStyle style_of(const cos::Dictionary& dict) {
    const auto name = dict.get_name("S");
    if (!name || name->size() != 1) return PageLabelStyle::None;
    switch ((*name)[0]) {
        case 'D': return PageLabelStyle::Decimal;
        case 'R': return PageLabelStyle::UpperRoman;
        case 'r': return PageLabelStyle::LowerRoman;
        case 'A': return PageLabelStyle::UpperAlpha;
        case 'a': return PageLabelStyle::LowerAlpha;
        default: return PageLabelStyle::None;
    }
}

const char* style_name(PageLabelStyle style) {
    switch (style) {
        case PageLabelStyle::Decimal: return "D";
        case PageLabelStyle::UpperRoman: return "R";
        case PageLabelStyle::LowerRoman: return "r";
        case PageLabelStyle::UpperAlpha: return "A";
        case PageLabelStyle::LowerAlpha: return "a";
        case PageLabelStyle::None: return nullptr;
    }
    return nullptr;
}

// Appends the ranges of one node's /Nums, an array that alternates page index and label
// dictionary. An odd last element has no partner and is left out, as are pairs whose key is
// negative or no integer, or whose value is no dictionary. Sorting is left to the caller.
void read_nums(const cos::Document& document, const cos::Dictionary& node, std::vector<LabelRange>& out) {
    const cos::Object* nums = node.get("Nums");
    if (!nums) return;
    const cos::ObjectRef holder = document.resolve(*nums);
    const cos::Array* array = holder->as_array();
    if (!array) return;
    for (std::size_t i = 0; i + 1 < array->size(); i += 2) {
        const auto key = cos::integer_value((*array)[i]);
        if (!key || *key < 0) continue;
        const cos::ObjectRef value = document.resolve((*array)[i + 1]);
        const cos::Dictionary* dict = value->dict();
        if (!dict) continue;
        LabelRange range;
        range.style = style_of(*dict);
        if (const cos::Object* p = dict->get("P")) {
            const cos::ObjectRef prefix = document.resolve(*p);
            if (const cos::String* s = prefix->as_string()) range.prefix = cos::decode_text_string(s->bytes);
        }
        // A /St of 0 or -3 becomes 1 and one too large for 32 bits becomes the largest value, so
        // the cast can't wrap.
        if (const auto st = dict->get_integer("St"))
            range.start = static_cast<std::uint32_t>(std::clamp<std::int64_t>(*st, 1, 0xFFFF'FFFF));
        range.first_page = static_cast<std::size_t>(*key);
        out.push_back(std::move(range));
    }
}

// Compares with the room left before adding, since the unsigned sum would wrap: 0xFFFFFFFF plus 1
// stays 0xFFFFFFFF.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
    return a > 0xFFFF'FFFFu - b ? 0xFFFF'FFFFu : a + b;
}

}  // namespace

std::vector<LabelRange> read_page_labels(const cos::Document& document) {
    std::vector<LabelRange> ranges;
    const auto root = document.root_ref();
    if (!root) return ranges;
    const cos::ObjectRef catalog = document.get(*root);
    const cos::Dictionary* dict = catalog->dict();
    const cos::Object* labels = dict ? dict->get("PageLabels") : nullptr;
    if (!labels) return ranges;

    struct Work {
        cos::ObjectRef node;  // may alias into its parent's object
        std::size_t depth;
    };
    std::vector<Work> stack{{std::make_shared<const cos::Object>(labels->clone()), 0}};
    // Each indirect node is read once: a repeat only adds ranges that lose to the first reading.
    std::unordered_set<cos::ObjectId, cos::ObjectIdHash> visited;
    std::size_t budget = kMaxLabelNodes + 1;
    while (!stack.empty()) {
        Work work = std::move(stack.back());
        stack.pop_back();
        // Repeated nodes use up budget too. Running out of it, or going too deep, ends the whole
        // walk, but the ranges found so far are still returned.
        if (--budget == 0 || work.depth > kMaxLabelDepth) break;
        if (const cos::ObjectId* ref = work.node->as_reference(); ref && !visited.insert(*ref).second) continue;
        const cos::ObjectRef node = work.node->is_reference() ? document.resolve(*work.node) : work.node;
        const cos::Dictionary* node_dict = node->dict();
        if (!node_dict) continue;
        read_nums(document, *node_dict, ranges);
        const cos::Object* kids = node_dict->get("Kids");
        if (!kids) continue;
        // The holder must own the array: the resolved object for an indirect /Kids, the node
        // itself for a direct one. Each queued kid shares that ownership, so its pointer into the
        // array stays valid after this step.
        const cos::ObjectRef kids_holder = kids->is_reference() ? document.resolve(*kids) : node;
        const cos::Array* array = (kids->is_reference() ? kids_holder.get() : kids)->as_array();
        if (!array) continue;
        // Kids that the remaining budget can never reach are not queued.
        const std::size_t room = budget > stack.size() ? budget - stack.size() : 0;
        // The stack pops the last kid first, so the kids left out are those at the front: with
        // room for 10 of 25, the first 15 are skipped.
        const std::size_t skip = array->size() > room ? array->size() - room : 0;
        for (std::size_t i = skip; i < array->size(); ++i)
            stack.push_back({cos::ObjectRef(kids_holder, &(*array)[i]), work.depth + 1});
    }
    // The sort has to be stable: among ranges for the same page the one read first stays in front,
    // and unique keeps that one.
    std::ranges::stable_sort(ranges, {}, &LabelRange::first_page);
    const auto dup = std::ranges::unique(ranges, {}, &LabelRange::first_page);
    ranges.erase(dup.begin(), dup.end());
    return ranges;
}

// Writes the ranges in the order given, so the caller passes them sorted by first page, as a
// number tree requires. An empty list removes /PageLabels.
Result<void> write_page_labels(cos::Document& document, const std::vector<LabelRange>& ranges) {
    if (auto root = pages_root(document); !root) return std::unexpected(root.error());
    const auto catalog_id = document.root_ref();
    if (!catalog_id) return std::unexpected(Error::no_page_tree());
    std::optional<cos::ObjectId> tree;
    if (!ranges.empty()) {
        cos::Array nums;
        nums.reserve(ranges.size() * 2);
        for (const LabelRange& range : ranges) {
            cos::Dictionary value;
            if (const char* s = style_name(range.style)) value.set("S", cos::Object::name(s));
            if (!range.prefix.empty()) value.set("P", cos::Object::string(cos::encode_text_string(range.prefix)));
            if (range.start != 1) value.set("St", cos::Object(static_cast<std::int64_t>(range.start)));
            nums.emplace_back(static_cast<std::int64_t>(std::min<std::size_t>(
                range.first_page, static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()))));
            nums.emplace_back(std::move(value));
        }
        cos::Dictionary node;
        node.set("Nums", cos::Object(std::move(nums)));
        tree = cos::ObjectId{document.add_dictionary(std::move(node)), 0};
    }
    auto stored = document.update_dictionary(*catalog_id, [&](cos::Dictionary& dict) {
        if (tree)
            dict.set("PageLabels", cos::Object(*tree));
        else
            dict.remove("PageLabels");
    });
    if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
    return {};
}

// Numbers the pages first to last, both included, and leaves the labels of the others as they
// were. With 10 pages in one decimal range from 1, giving pages 2 to 4 roman numerals yields three
// ranges: decimal at 0, roman at 2, and decimal at 5 starting from 6.
Result<void> number_pages(cos::Document& document, std::size_t first, std::size_t last, PageLabelStyle style,
                          std::string_view prefix, std::uint32_t start) {
    auto pages = collect_pages(document);
    if (!pages) return std::unexpected(pages.error());
    const std::size_t n = pages->size();
    if (last >= n) return std::unexpected(Error::no_such_page(last));
    if (first > last) return std::unexpected(Error::no_such_page(first));
    if (start == 0) start = 1;

    const LabelRange plain{};
    std::vector<LabelRange> old = read_page_labels(document);
    // Some range must begin at page 0, so that the search for the base below finds one for
    // whichever page follows the block.
    if (old.empty() || old.front().first_page != 0) old.insert(old.begin(), plain);

    std::vector<LabelRange> fresh;
    for (const LabelRange& r : old)
        if (r.first_page < first) fresh.push_back(r);
    fresh.push_back({std::string(prefix), first, start, style});
    const std::size_t after = last + 1;
    if (after < n) {
        // The last old range that begins at or before this page resumes here, its number advanced
        // by the pages passed since it began. One that begins exactly here comes out unchanged.
        auto it = std::find_if(old.rbegin(), old.rend(), [&](const LabelRange& r) { return r.first_page <= after; });
        const LabelRange& base = it != old.rend() ? *it : plain;
        fresh.push_back({base.prefix, after,
                         saturating_add(base.start, static_cast<std::uint32_t>(after - base.first_page)),
                         base.style});
    }
    for (const LabelRange& r : old)
        if (r.first_page > after) fresh.push_back(r);

    std::vector<LabelRange> merged;
    for (LabelRange& r : fresh) {
        if (!merged.empty()) {
            const LabelRange& kept = merged.back();
            // A range that only continues the one before is dropped: decimal from 1 at page 0
            // makes decimal from 6 at page 5 redundant. The 64-bit sum can't wrap into a false
            // match.
            const std::uint64_t expected = std::uint64_t{kept.start} + (r.first_page - kept.first_page);
            if (r.style == kept.style && r.prefix == kept.prefix && r.start == expected) continue;
        }
        merged.push_back(std::move(r));
    }
    // A lone default range is written as no labels at all, so the entry is removed.
    if (merged.size() == 1 && merged.front() == plain) merged.clear();
    return write_page_labels(document, merged);
}

std::string roman_numeral(std::uint32_t number) { return pagetree::roman_lower(number); }

std::string format_label_number(PageLabelStyle style, std::uint32_t number) {
    switch (style) {
        case PageLabelStyle::Decimal: return std::to_string(number);
        case PageLabelStyle::LowerRoman: return roman_numeral(number);
        case PageLabelStyle::UpperRoman: {
            std::string s = roman_numeral(number);
            for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return s;
        }
        case PageLabelStyle::LowerAlpha:
        case PageLabelStyle::UpperAlpha: {
            const std::uint32_t b = number == 0 ? 0 : number - 1;
            const char base = style == PageLabelStyle::UpperAlpha ? 'A' : 'a';
            // Letters repeat instead of counting in base 26: 26 gives z, 27 gives aa and 28 gives
            // bb. A number of 0 is treated as 1.
            return std::string(std::min(b / 26 + 1, kMaxLetterRepeat), static_cast<char>(base + b % 26));
        }
        case PageLabelStyle::None: return {};
    }
    return {};
}

}  // namespace qw::organize
