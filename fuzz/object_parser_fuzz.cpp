// Parses a direct object, then the same bytes as an indirect object; reading some keys only, or
// none, agrees: the same end, the same failure and the same kept values; so do arrays and entries
// read in place; and a run of integers read at once as one by one.
// fuzz-deps: qw::cos_syntax
// fuzz-dict: pdf
#include <array>
#include <cstddef>
#include <cstdint>

#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/serialize.hpp"

namespace {

// Compared as written, so a NaN equals itself.
bool same(const qw::cos::Object& a, const qw::cos::Object& b) {
    // Values that write_object writes alike count as equal here, whatever their in-memory form.
    qw::cos::ByteBuffer x, y;
    qw::cos::write_object(a, x);
    qw::cos::write_object(b, y);
    return x == y;
}

}  // namespace

// Every block below builds fresh lexers over the same bytes, so no check depends on where an
// earlier one stopped. A disagreement between two ways of reading traps; input that does not parse
// is a normal outcome, and the function then still returns 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw::cos;
    std::span<const std::uint8_t> bytes(data, size);
    Lexer lx(bytes);
    while (!lx.at_end()) {
        std::size_t before = lx.pos;
        auto r = parse_object(lx);
        if (r) {
            std::vector<ObjectId> refs;
            r->collect_references(refs);
        }
        // A parse can end where it began, so one byte is stepped over by hand; without this the
        // loop would never reach the end.
        if (lx.pos == before) ++lx.pos;
    }
    // Reading only some keys reads like the full parse: same end, same failure, same kept values.
    {
        constexpr std::string_view keys[] = {"Type", "Kids", "A"};
        Lexer full(bytes), part(bytes);
        auto whole = parse_object(full);
        auto kept = parse_object_keys(part, keys);
        if (full.pos != part.pos || bool(whole) != bool(kept)) __builtin_trap();
        // The check above has already shown that both reads failed together, so kept.error() can
        // be read here. Message and offset must both match.
        if (!whole && (whole.error().message != kept.error().message || whole.error().offset != kept.error().offset))
            __builtin_trap();
        // With no key wanted every value below the top is skipped.
        Lexer none(bytes);
        auto skipped = parse_object_keys(none, {});
        if (none.pos != full.pos || bool(skipped) != bool(whole)) __builtin_trap();
        // Only the message is compared for the read with no keys, not the offset.
        if (!whole && whole.error().message != skipped.error().message) __builtin_trap();
        // For a dictionary only the listed keys are compared, since the keys read may leave out
        // the others. A top-level value of another kind must match as a whole, in the branch
        // below.
        if (whole && whole->is_dictionary()) {
            for (std::string_view key : keys) {
                const Object* a = whole->as_dictionary()->get(key);
                const Object* b = kept->as_dictionary()->get(key);
                // A key must be missing from both or present in both with the same value.
                if ((a == nullptr) != (b == nullptr) || (a && !same(*a, *b))) __builtin_trap();
            }
        } else if (whole && !same(*whole, *kept)) {
            __builtin_trap();
        }
        auto indirect = parse_indirect_object(bytes, 0);
        auto indirect_kept = parse_indirect_object_keys(bytes, 0, keys);
        // This holds in one direction: when the keys read succeeds, the full read must succeed
        // with the same id. A full read that succeeds where the keys read fails is let through.
        if (indirect_kept && (!indirect || indirect->id != indirect_kept->id)) __builtin_trap();
    }
    // Arrays read in place, where they are, give the items and the end the keys read gives.
    {
        constexpr std::string_view keys[] = {"Names", "Kids"};
        std::vector<Array> visited(std::size(keys));
        // The key argument is the index into keys, so visited[0] collects the items of /Names and
        // visited[1] those of /Kids.
        auto visit = [&](std::size_t key, const Object& item) { visited[key].push_back(item); };
        Lexer in_place(bytes), part(bytes);
        // A false result means nothing is compared, though visit may already have been called by
        // then.
        if (visit_dictionary_arrays(in_place, keys, visit)) {
            auto kept = parse_object_keys(part, keys);
            if (!kept || !kept->is_dictionary() || part.pos != in_place.pos) __builtin_trap();
            for (std::size_t k = 0; k < std::size(keys); ++k) {
                const Object* value = kept->as_dictionary()->get(keys[k]);
                const Array none;
                // A missing key stands for an empty array, so nothing may have been visited for
                // it; a value that is not an array gives null and traps. For <</Kids [1 2]>>,
                // visited[0] must be empty and visited[1] must hold two items.
                const Array* items = value ? value->as_array() : &none;
                if (!items || items->size() != visited[k].size()) __builtin_trap();
                for (std::size_t i = 0; i < items->size(); ++i)
                    if (!same((*items)[i], visited[k][i])) __builtin_trap();
            }
        }
        // The direct pass may have left items behind, even when it returned false, and they would
        // be added to the counts below.
        for (Array& items : visited) items.clear();
        if (auto id = visit_indirect_dictionary_arrays(bytes, 0, keys, visit)) {
            auto kept = parse_indirect_object_keys(bytes, 0, keys);
            if (!kept || kept->id != *id || !kept->object.is_dictionary()) __builtin_trap();
            for (std::size_t k = 0; k < std::size(keys); ++k) {
                const Object* value = kept->object.as_dictionary()->get(keys[k]);
                const Array* items = value ? value->as_array() : nullptr;
                // The indirect form is checked by id and item count; the items themselves are
                // compared only in the direct form above.
                if ((value && !items) || (items ? items->size() : 0) != visited[k].size()) __builtin_trap();
            }
        }
    }
    // Dictionaries of references read in place give the entries and the end the keys read gives.
    {
        constexpr std::string_view keys[] = {"Font", "XObject"};
        std::vector<std::vector<DictEntry>> visited(std::size(keys));
        auto visit = [&](std::size_t key, BytesView name, ObjectId ref) { visited[key].push_back({Bytes(name), Object(ref)}); };
        Lexer in_place(bytes), part(bytes);
        if (visit_dictionary_references(in_place, keys, visit)) {
            auto kept = parse_object_keys(part, keys);
            if (!kept || !kept->is_dictionary() || part.pos != in_place.pos) __builtin_trap();
            for (std::size_t k = 0; k < std::size(keys); ++k) {
                const Object* value = kept->as_dictionary()->get(keys[k]);
                const Dictionary none;
                const Dictionary* list = value ? value->as_dictionary() : &none;
                if (!list || list->entries().size() != visited[k].size()) __builtin_trap();
                // Entries are compared by position, so the visit must also report them in the
                // order the built dictionary holds them.
                for (std::size_t i = 0; i < visited[k].size(); ++i)
                    if (list->entries()[i].key != visited[k][i].key || !same(list->entries()[i].value, visited[k][i].value))
                        __builtin_trap();
            }
        }
        for (auto& list : visited) list.clear();
        if (auto id = visit_indirect_dictionary_references(bytes, 0, keys, visit)) {
            auto kept = parse_indirect_object_keys(bytes, 0, keys);
            if (!kept || kept->id != *id || !kept->object.is_dictionary()) __builtin_trap();
            for (std::size_t k = 0; k < std::size(keys); ++k) {
                const Object* value = kept->object.as_dictionary()->get(keys[k]);
                const Dictionary* list = value ? value->as_dictionary() : nullptr;
                if ((value && !list) || (list ? list->entries().size() : 0) != visited[k].size()) __builtin_trap();
            }
        }
    }
    // An array object read in place gives the items and the end parse_object gives.
    {
        Array visited;
        auto visit = [&](std::size_t, const Object& item) { visited.push_back(item); };
        Lexer in_place(bytes), whole(bytes);
        if (visit_array_items(in_place, visit)) {
            auto built = parse_object(whole);
            if (!built || !built->is_array() || whole.pos != in_place.pos) __builtin_trap();
            const Array& items = *built->as_array();
            if (items.size() != visited.size()) __builtin_trap();
            for (std::size_t i = 0; i < items.size(); ++i)
                if (!same(items[i], visited[i])) __builtin_trap();
        }
        visited.clear();
        if (auto id = visit_indirect_array_items(bytes, 0, visit)) {
            // Even with no keys wanted, the array must keep one element for each visited item; the
            // element values are not compared.
            auto kept = parse_indirect_object_keys(bytes, 0, {});
            if (!kept || kept->id != *id || !kept->object.is_array() || kept->object.as_array()->size() != visited.size())
                __builtin_trap();
        }
    }
    // Entries read in place are the kept values: the last of a key's, the same end, the same failure.
    {
        constexpr std::string_view keys[] = {"Type", "Kids", "A"};
        // An empty slot means the key was never handed over, which differs from a key handed over
        // with a null value.
        std::vector<std::optional<Object>> values(std::size(keys));
        // A repeated key overwrites its slot, so <</A 1 /A 2>> leaves 2 in values[2].
        auto visit = [&](std::size_t key, Object& value) { values[key] = std::move(value); };
        Lexer in_place(bytes), part(bytes);
        auto read = visit_dictionary_entries(in_place, keys, visit);
        // There are three outcomes: an error, a success holding false, and a success holding true.
        // Values are compared only for the last, and a plain false is not checked against the keys
        // read.
        if (read && *read) {
            auto kept = parse_object_keys(part, keys);
            if (!kept || !kept->is_dictionary() || part.pos != in_place.pos) __builtin_trap();
            for (std::size_t k = 0; k < std::size(keys); ++k) {
                const Object* want = kept->as_dictionary()->get(keys[k]);
                if (values[k].has_value() != (want != nullptr) || (want && !same(*values[k], *want))) __builtin_trap();
            }
        } else if (!read) {
            auto kept = parse_object_keys(part, keys);
            if (kept || kept.error().message != read.error().message) __builtin_trap();
        }
        // /Kids only noted, /A trimmed to its /S: read as before, handed over as null and as /S alone.
        for (auto& v : values) v.reset();
        Lexer noted(bytes), again(bytes);
        constexpr std::string_view inner[] = {"S"};
        // The bits of the two masks follow the order of keys: 1u << 1 selects /Kids at index 1,
        // and 1u << 2 selects /A at index 2.
        auto read_noted = visit_dictionary_entries(noted, keys, EntryVisit(visit, 1u << 1, 1u << 2, inner));
        if (read_noted.has_value() != read.has_value() || (read && *read_noted != *read)) __builtin_trap();
        if (read && *read) {
            if (noted.pos != in_place.pos || (values[1] && !values[1]->is_null())) __builtin_trap();
            // An /A that is not a dictionary has nothing to trim and passes this check.
            if (const Dictionary* a = values[2] ? values[2]->as_dictionary() : nullptr)
                for (const DictEntry& e : a->entries())
                    if (e.key != "S") __builtin_trap();
            auto kept = parse_object_keys(again, keys);
            if (!kept || !kept->is_dictionary()) __builtin_trap();
            // A noted key must still be reported as present, although its value is dropped.
            if (values[1].has_value() != (kept->as_dictionary()->get("Kids") != nullptr)) __builtin_trap();
        }
        // /A's trimmed dictionary read in place too: handed over empty, then its /S; the same as built.
        if (read && *read) {
            std::vector<std::optional<Object>> trimmed = std::move(values);
            // The move took the slots away, so they are made again, empty, before visit_inner
            // indexes them.
            values.assign(std::size(keys), std::nullopt);
            auto visit_inner = [&](std::size_t key, Object& value) {
                if (key < std::size(keys)) {
                    // /A must arrive as an empty dictionary, because its /S follows in a separate
                    // call with kInnerKey.
                    if (key == 2 && value.as_dictionary() && !value.as_dictionary()->entries().empty()) __builtin_trap();
                    values[key] = std::move(value);
                    return;
                }
                // The inner value is added to the /A already stored, so one that comes before /A,
                // or after an /A that is no dictionary, traps.
                Dictionary* a = values[2] ? values[2]->as_dictionary() : nullptr;
                if (key != EntryVisit::kInnerKey || !a) __builtin_trap();
                a->set("S", std::move(value));
            };
            Lexer inner_in_place(bytes);
            auto read_inner = visit_dictionary_entries(inner_in_place, keys, EntryVisit(visit_inner, 1u << 1, 1u << 2, inner, true));
            if (!read_inner || !*read_inner || inner_in_place.pos != noted.pos) __builtin_trap();
            for (std::size_t k = 0; k < std::size(keys); ++k)
                if (values[k].has_value() != trimmed[k].has_value() || (values[k] && !same(*values[k], *trimmed[k])))
                    __builtin_trap();
        }
        for (auto& v : values) v.reset();
        if (auto id = visit_indirect_dictionary_entries(bytes, 0, keys, visit)) {
            auto kept = parse_indirect_object_keys(bytes, 0, keys);
            if (!kept || kept->id != *id || !kept->object.is_dictionary()) __builtin_trap();
            for (std::size_t k = 0; k < std::size(keys); ++k) {
                const Object* want = kept->object.as_dictionary()->get(keys[k]);
                if (values[k].has_value() != (want != nullptr) || (want && !same(*values[k], *want))) __builtin_trap();
            }
        }
    }
    // A run of integers reads as parse_integer reads them one after another: the same values, the
    // same count and the same end.
    {
        std::array<std::int64_t, 64> got{};
        Lexer run(bytes), one(bytes);
        const std::size_t count = parse_integers(run, got);
        std::size_t same_count = 0;
        // The loop goes on past count if parse_integer still succeeds, so a run that stopped early
        // shows up as a larger same_count. For "1 2 x" both counts must be 2; with 64 or more
        // integers both sides stop at 64.
        for (; same_count < got.size(); ++same_count) {
            const std::optional<std::int64_t> v = parse_integer(one);
            if (!v) break;
            // Entries of got from count onward were not filled by the run, so they are not
            // compared.
            if (same_count < count && *v != got[same_count]) __builtin_trap();
        }
        if (same_count != count || run.pos != one.pos) __builtin_trap();
    }
    (void)parse_indirect_object(bytes, 0, [](std::uint32_t n, std::uint16_t) -> std::optional<std::int64_t> {
        // Any object number gets an answer from 0 to 63, for example 130 gives 2, so the callback
        // never reports a missing value.
        return static_cast<std::int64_t>(n % 64);
    });
    // Anything but a string is decoded as empty text, so as_string() is dereferenced only when
    // there is one.
    if (auto r = parse_indirect_object(bytes, 0)) (void)decode_text_string(r->object.is_string() ? r->object.as_string()->bytes : "");
    return 0;
}
