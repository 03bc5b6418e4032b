// What dialogs read from a document once and keep until the document changes, instead of reading
// it again every frame.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "quirewell/engine/session.hpp"
#include "quirewell/forms/scripts.hpp"
#include "quirewell/organize/boxes.hpp"

namespace qw::ui {

// A value worked out from one document as it stands; made again when another document is asked
// for, when the document's change counter has moved, or after forget().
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

struct DialogCaches {
    RevisionCache<std::vector<forms::DocumentScript>> document_scripts;  // Document JavaScripts
    RevisionCache<std::vector<organize::PageBoxes>> page_boxes;          // Set Page Boxes
};

}  // namespace qw::ui
