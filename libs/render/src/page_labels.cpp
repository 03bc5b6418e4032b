// Page labels from the catalog's /PageLabels number tree.
#include <algorithm>
#include <cctype>
#include <limits>

#include "quirewell/pagetree/pagetree.hpp"
#include "inspect_readers.hpp"
#include "quirewell/render/inspect.hpp"

namespace qw::render {

namespace {

std::string letters(std::uint64_t n, bool upper) {
    const char c = static_cast<char>((upper ? 'A' : 'a') + (n - 1) % 26);
    return std::string(static_cast<std::size_t>((n - 1) / 26 + 1), c);
}

std::string number_text(const std::string& style, std::uint64_t n) {
    if (style.size() != 1) return {};
    switch (style[0]) {
        case 'D': return std::to_string(n);
        case 'r':
        case 'R': {
            std::string s = pagetree::roman_lower(n);
            if (style[0] == 'R')
                std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
            return s;
        }
        case 'a':
        case 'A':
            if (n > kMaxLetterLabel) return std::to_string(n);
            return letters(n, style[0] == 'A');
        default: return {};
    }
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

void read_page_labels(const InspectContext& context, const cos::Dictionary& catalog, DocumentReport& report) {
    const cos::Document& doc = *context.document;
    const cos::Object* root_obj = catalog.get("PageLabels");
    if (!root_obj) return;
    const cos::Resolved root = doc.lookup(*root_obj);
    if (!root->dict()) return;

    std::map<std::uint64_t, cos::Dictionary> labels;
    struct Work {
        cos::Resolved node;  // keeps the node's object (or the object holding it) alive
        std::uint32_t depth;
    };
    std::vector<Work> work{{root, 0}};
    // Each node is read once, so a /Kids cycle cannot keep the work list busy.
    VisitedIds visited;
    while (!work.empty()) {
        Work w = std::move(work.back());
        work.pop_back();
        const cos::Dictionary& node = *w.node->dict();
        if (const cos::Object* nums = node.get("Nums")) {
            const cos::Resolved nums_view = doc.lookup(*nums);
            if (auto arr = nums_view->as_array()) {
                for (std::size_t i = 0; i + 1 < arr->size(); i += 2) {
                    auto key = doc.lookup((*arr)[i])->as_integer();
                    if (!key || *key < 0) continue;
                    const cos::Resolved value = doc.lookup((*arr)[i + 1]);
                    const cos::Dictionary* d = value->dict();
                    if (!d) continue;
                    labels[static_cast<std::uint64_t>(*key)] = *d;
                }
            }
        }
        if (w.depth >= kMaxLabelTreeDepth) continue;
        const cos::Object* kids = node.get("Kids");
        const cos::Resolved kids_view = kids ? doc.lookup(*kids, w.node) : cos::Resolved();
        const cos::Array* arr = kids_view->as_array();
        if (!arr) continue;
        for (const cos::Object& kid : *arr) {
            if (auto r = kid.as_reference()) {
                if (!visited.insert(*r).second) continue;
            }
            cos::Resolved kid_view = doc.lookup(kid, kids_view);
            if (!kid_view->dict()) continue;
            work.push_back({std::move(kid_view), w.depth + 1});
        }
    }
    if (labels.empty()) return;

    for (std::size_t i = 0; i < report.pages.size(); ++i) {
        auto it = labels.upper_bound(i);
        if (it == labels.begin()) continue;
        --it;
        const std::uint64_t start = it->first;
        const cos::Dictionary& d = it->second;
        std::uint64_t first = 1;
        if (const cos::Object* st = d.get("St")) {
            if (auto v = st->as_integer(); v && *v > 1) first = static_cast<std::uint64_t>(*v);
        }
        const std::string prefix = text_value(doc, d, "P").value_or(std::string());
        const std::uint64_t n = std::max<std::uint64_t>(saturating_add(i - start, first), 1);
        const std::string style = name_value(doc, d, "S").value_or(std::string());
        std::string label = prefix + number_text(style, n);
        report.pages[i].label = label.empty() ? std::to_string(i + 1) : std::move(label);
    }
}

}  // namespace qw::render
