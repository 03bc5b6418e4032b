#include "quirewell/cos/packed_names.hpp"

#include <iterator>
#include <utility>

namespace qw::cos {

void PackedNames::add(BytesView name, const Object& value) {
    Entry e{names_.size(), static_cast<std::uint32_t>(name.size()), 0, {}};
    if (const ObjectId* r = value.as_reference()) {
        e.reference = *r;
    } else {
        others_.push_back(value.clone());
        e.other = static_cast<std::uint32_t>(others_.size());
    }
    names_.append(name);
    entries_.push_back(e);
}

void PackedNames::append(PackedNames&& more) {
    if (empty()) {
        *this = std::move(more);
        return;
    }
    const std::uint64_t names_before = names_.size();
    const auto others_before = static_cast<std::uint32_t>(others_.size());
    names_.append(more.names_);
    entries_.reserve(entries_.size() + more.entries_.size());
    for (Entry e : more.entries_) {
        e.offset += names_before;
        if (e.other) e.other += others_before;
        entries_.push_back(e);
    }
    others_.insert(others_.end(), std::make_move_iterator(more.others_.begin()),
                   std::make_move_iterator(more.others_.end()));
    more = PackedNames();
}

void PackedNames::reserve(std::size_t entries, std::size_t name_bytes) {
    entries_.reserve(entries_.size() + entries);
    names_.reserve(names_.size() + name_bytes);
}

void PackedNames::truncate(const Mark& m) {
    entries_.resize(m.entries);
    names_.resize(m.names);
    others_.resize(m.others);
}

}  // namespace qw::cos
