/*
 * Splits a page's content into the operations drawn under each marked-content id, and matches
 * structure kids to such ids. The inventory walk keeps a stack of open sequences and credits an
 * operation to every id on it, so nested sequences share content. The kid lookup is separate and
 * yields an id only when the kid belongs to the page asked about.
 */
#include <vector>

#include "quirewell/redact/interp.hpp"

namespace qw::redact::interp {

namespace {

bool has_bytes(const cos::Object& object) {
    const auto* s = object.as_string();
    return s && !s->bytes.empty();
}

}  // namespace

bool paints(const content::Operation& operation) {
    const auto& op = operation.op;
    if (op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "B" || op == "B*" || op == "b" ||
        op == "b*" || op == "BI" || op == "Do" || op == "sh")
        return true;
    // The string is the last operand because the double-quote operator puts two spacing numbers
    // before it. An empty string draws nothing and does not count.
    if (op == "Tj" || op == "'" || op == "\"") return !operation.operands.empty() && has_bytes(operation.operands.back());
    if (op == "TJ") {
        if (operation.operands.empty()) return false;
        const auto* array = operation.operands.front().as_array();
        return array && std::ranges::any_of(*array, has_bytes);
    }
    return false;
}

MarkedContentInventory mcid_contents(std::span<const std::uint8_t> content) {
    MarkedContentInventory inventory;
    std::vector<std::optional<std::int64_t>> open;
    for (const auto& operation : content::decode(content)) {
        if (operation.op == "BDC") {
            std::optional<std::int64_t> mcid;
            if (operation.operands.size() >= 2)
                if (const auto* properties = operation.operands[1].as_dictionary())
                    if (const auto* value = properties->get("MCID")) mcid = cos::integer_value(*value);
            // Registers the id even if nothing follows, and keeps what an earlier sequence with
            // the same id gathered.
            if (mcid) inventory.try_emplace(*mcid);
            // Pushed even without an id, like the entry for BMC, so that each EMC closes its own
            // sequence.
            open.push_back(mcid);
        } else if (operation.op == "BMC") {
            open.emplace_back();
        } else if (operation.op == "EMC") {
            if (!open.empty()) open.pop_back();
        } else if (std::ranges::any_of(open, [](const auto& m) { return m.has_value(); })) {
            cos::ByteBuffer written;
            content::write_operation(operation, written);
            const bool painted = paints(operation);
            for (const auto& mcid : open) {
                if (!mcid) continue;
                auto& entry = inventory[*mcid];
                entry.content.insert(entry.content.end(), written.begin(), written.end());
                entry.shows_something = entry.shows_something || painted;
            }
        }
    }
    return inventory;
}

}  // namespace qw::redact::interp

namespace qw::redact {

std::optional<std::int64_t> mcid_of_kid(const cos::Object& kid, std::optional<cos::ObjectId> inherited_page,
                                        cos::ObjectId page) {
    if (const auto* i = kid.as_integer()) {
        if (inherited_page && *inherited_page == page) return *i;
        return std::nullopt;
    }
    const auto* dict = kid.as_dictionary();
    if (!dict || !dict->get("Type") || !dict->get("Type")->is_name("MCR")) return std::nullopt;
    // An MCR's own Pg wins over the inherited page: with page 5 inherited and Pg naming page 8,
    // the kid counts for 8 and not for 5.
    std::optional<cos::ObjectId> kid_page = inherited_page;
    if (auto pg = dict->get_reference("Pg")) kid_page = *pg;
    if (!kid_page || *kid_page != page) return std::nullopt;
    const auto* mcid = dict->get("MCID");
    if (!mcid) return std::nullopt;
    return cos::integer_value(*mcid);
}

}  // namespace qw::redact
