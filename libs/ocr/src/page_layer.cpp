#include "quirewell/ocr/page_layer.hpp"

#include <fmt/format.h>

#include "quirewell/filters/stream.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::ocr {

namespace {

cos::Dictionary marked(std::string_view kind) {
    cos::Dictionary dict;
    dict.set("QWMark", cos::Object::name(kind));
    return dict;
}

// The /QWMark name of the stream an item of /Contents refers to; empty when unmarked.
std::string mark_of(const cos::Document& document, const cos::Object& item) {
    auto resolved = document.lookup(item);
    const cos::Dictionary* dict = resolved->dict();
    if (!dict) return {};
    const cos::Object* mark = dict->get("QWMark");
    return mark && mark->as_name() ? mark->as_name()->bytes : std::string();
}

// A direct copy of a dictionary the value refers to, or an empty one.
cos::Dictionary copy_dictionary(const cos::Document& document, const cos::Object* value) {
    auto resolved = document.lookup(value);
    const cos::Dictionary* dict = resolved->dict();
    return dict ? *dict : cos::Dictionary();
}

cos::Object helvetica() {
    cos::Dictionary font;
    font.set("Type", cos::Object::name("Font"));
    font.set("Subtype", cos::Object::name("Type1"));
    font.set("BaseFont", cos::Object::name("Helvetica"));
    font.set("Encoding", cos::Object::name("WinAnsiEncoding"));
    return cos::Object(std::move(font));
}

cos::Object plain_stream(std::string_view kind, std::string_view text) {
    return cos::Object(cos::Stream{marked(kind), cos::make_shared_bytes(std::vector<std::uint8_t>(text.begin(), text.end()))});
}

}  // namespace

std::string to_string(const LayerError& error) {
    if (error.kind == LayerError::Kind::PageMissing) return fmt::format("page {} does not exist", error.page_index);
    return cos::to_string(error.pdf);
}

std::expected<void, LayerError> add_text_layer(cos::Document& document, std::uint64_t page_index,
                                               std::span<const PlacedWord> words) {
    const auto pages = pagetree::list_pages(document);
    if (page_index >= pages.size()) return std::unexpected(LayerError{LayerError::Kind::PageMissing, page_index});
    const pagetree::Page& page = pages[page_index];
    auto stored = document.lookup(page.id.number);
    if (!stored->dict()) return std::unexpected(LayerError{LayerError::Kind::Pdf, page_index, cos::Error::not_dictionary(page.id)});
    cos::Object updated = *stored;
    cos::Dictionary& dict = *updated.dict();

    // Resources: the page's own direct copy (inherited ones included), with QWHelv defined.
    cos::Dictionary resources = copy_dictionary(document, page.dictionary.get("Resources"));
    cos::Dictionary fonts = copy_dictionary(document, resources.get("Font"));
    fonts.set("QWHelv", helvetica());
    resources.set("Font", cos::Object(std::move(fonts)));
    dict.set("Resources", cos::Object(std::move(resources)));

    // Contents: the page's items, wrapped once, then the layer in front of them.
    cos::Array items;
    if (const cos::Object* contents = dict.get("Contents")) {
        auto resolved = document.lookup(*contents);
        if (const cos::Array* array = resolved->as_array())
            items = *array;
        else if (contents->is_reference())
            items.push_back(*contents);
        else if (contents->is_stream())
            items.push_back(cos::Object(document.add_object(*contents)));
    }
    bool wrapped = false, unmarked = false;
    std::size_t first_unmarked = items.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string mark = mark_of(document, items[i]);
        if (mark == "Wrap") wrapped = true;
        if (mark.empty() && !unmarked) unmarked = true, first_unmarked = i;
    }
    if (unmarked && !wrapped) {
        const auto open = document.add_object(plain_stream("Wrap", "q %Quirewell\n"));
        const auto close = document.add_object(plain_stream("Wrap", "Q %Quirewell\n"));
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(first_unmarked), cos::Object(open));
        items.push_back(cos::Object(close));
    }
    const std::string layer = text_layer(words);
    cos::Dictionary layer_dict = marked("OCR");
    const auto stream = filters::compress_stream(std::move(layer_dict),
                                                 {reinterpret_cast<const std::uint8_t*>(layer.data()), layer.size()});
    items.push_back(cos::Object(document.add_object(cos::Object(stream))));
    dict.set("Contents", cos::Object(std::move(items)));
    document.set_object(page.id.number, document.generation_of(page.id.number), std::move(updated));
    return {};
}

}  // namespace qw::ocr
