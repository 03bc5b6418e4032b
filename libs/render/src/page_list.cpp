#include "quirewell/cos/document.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/render/page.hpp"

namespace qw::render {

PageObjects object_layer_pages(const Bytes& bytes, const std::optional<std::string>& password) {
    try {
        std::optional<std::string_view> pw;
        if (password) pw = *password;
        auto loaded = cos::Document::load(bytes, pw);
        if (!loaded) return nullptr;
        auto ids = pagetree::page_ids(*loaded);
        // No pages: the interpreter may still find some its own way.
        if (!ids || ids->empty()) return nullptr;
        std::vector<std::uint32_t> numbers;
        numbers.reserve(ids->size());
        for (const cos::ObjectId& id : *ids) numbers.push_back(id.number);
        return std::make_shared<const std::vector<std::uint32_t>>(std::move(numbers));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace qw::render
