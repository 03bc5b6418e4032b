// A value worked out from one document as it stands, kept until the document changes.
#pragma once

#include <cstdint>
#include <optional>

#include "quirewell/engine/session.hpp"

namespace qw::ui {

// Made again when another document is asked for, when the document's change counter has moved,
// or after forget().
template <class T>
class RevisionCache {
public:
    // The value for `doc` (an empty value for none), made by `make(*doc)` when it is out of date.
    template <class Make>
    const T& get(const engine::OpenDocument* doc, Make&& make) {
        const std::optional<Key> key = doc ? std::optional<Key>(Key{doc->id(), doc->change_counter()}) : std::nullopt;
        if (!made_ || key != key_) {
            value_ = doc ? T(make(*doc)) : T{};
            key_ = key;
            made_ = true;
        }
        return value_;
    }
    void forget() { made_ = false; }

private:
    struct Key {
        engine::DocId doc = 0;
        std::uint64_t changes = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    bool made_ = false;
    std::optional<Key> key_;
    T value_{};
};

}  // namespace qw::ui
