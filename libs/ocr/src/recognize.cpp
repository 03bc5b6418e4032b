/*
 * Turns an image into lines of boxed words. recognize validates the pixels with channel_count,
 * reduces RGBA to RGB and runs a recogniser borrowed from the engine's pool through a Lease.
 * collect then walks the symbols it found and hands each text line to add_line, which cuts it into
 * words.
 */
#include <memory>
#include <new>

#include <fmt/format.h>

#include "engine_impl.hpp"
#include "image.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::ocr {

std::expected<int, Error> channel_count(std::size_t byte_count, std::uint32_t width, std::uint32_t height) {
    // Must come first: a zero side would make the area zero and the remainder below a division by
    // zero.
    if (byte_count == 0 || width == 0 || height == 0) return std::unexpected(Error::empty_image());
    const std::uint64_t area = std::uint64_t{width} * height;  // below 2^64 for 32-bit sides
    const std::uint64_t bytes = byte_count;
    if (bytes % area != 0) return std::unexpected(Error::failed("data length is not a multiple of `width * height`"));
    // The layout is inferred from the length alone: 12 bytes for a 2 x 2 image give 12 / 4 = 3, so
    // RGB.
    const std::uint64_t channels = bytes / area;
    if (channels != 1 && channels != 3 && channels != 4)
        return std::unexpected(Error::failed("channel count is not 1, 3 or 4"));
    // Both limits are needed: two sides of 32767 pass the first but make over a billion pixels,
    // while 16384 x 16384 is exactly the allowed 2^28. They also keep the casts to int in
    // recognize within range.
    if (width > kMaxSide || height > kMaxSide || area > kMaxPixels)
        return std::unexpected(Error::failed(
            fmt::format("the image is too large (at most {} pixels a side and {} pixels)", kMaxSide, kMaxPixels)));
    return static_cast<int>(channels);
}

void add_line(std::span<const Char> chars, std::vector<Line>& lines) {
    Line line;
    Word word;
    // open says that a word has begun, blank that it holds nothing but white space so far.
    // Repeated spaces close a word that is not open, which adds nothing.
    bool open = false;
    bool blank = true;
    auto close = [&] {
        if (open && !blank) line.push_back(std::move(word));
        // The text may just have been moved from, so the next word starts from a fresh value.
        word = Word{};
        open = false;
        blank = true;
    };
    for (const Char& c : chars) {
        if (c.value == U' ') {
            close();
            continue;
        }
        const auto l = static_cast<float>(c.left), t = static_cast<float>(c.top);
        const auto r = static_cast<float>(c.right), b = static_cast<float>(c.bottom);
        if (!open) {
            word.left = l, word.top = t, word.right = r, word.bottom = b;
            open = true;
        } else {
            // The box grows to cover each character: one spanning 10 to 18 followed by one
            // spanning 19 to 22 gives a word from 10 to 22.
            word.left = std::min(word.left, l), word.top = std::min(word.top, t);
            word.right = std::max(word.right, r), word.bottom = std::max(word.bottom, b);
        }
        cos::append_utf8(word.text, c.value);
        if (!cos::is_white_space(c.value)) blank = false;
    }
    // No space follows the last word, so it is closed here.
    close();
    if (!line.empty()) lines.push_back(std::move(line));
}

namespace {

// Lines of words from the recogniser's results: symbols in order, U+0020 between words.
std::vector<Line> collect(TessBaseAPI* recognizer) {
    const TesseractApi& api = *tesseract().api;
    std::vector<Line> lines;
    std::unique_ptr<TessResultIterator, decltype(api.iterator_delete)> it(api.iterator(recognizer),
                                                                          api.iterator_delete);
    if (!it) return lines;
    // A view of the same iterator, so it advances with it and is not deleted separately.
    const TessPageIterator* page = api.page_iterator(it.get());
    std::vector<Char> chars;
    constexpr auto kSymbol = tesseract::RIL_SYMBOL;
    do {
        // An empty symbol has no text.
        std::unique_ptr<char, decltype(api.delete_text)> text(api.iterator_text(it.get(), kSymbol),
                                                              api.delete_text);
        // In a do-while loop, continue still evaluates the condition, so the iterator moves on.
        if (!text) continue;
        // Tested before the word level, since the start of a line is also the start of a word. On
        // the first symbol chars is empty and add_line adds nothing.
        if (api.at_beginning_of(page, tesseract::RIL_TEXTLINE)) {
            add_line(chars, lines);
            chars.clear();
        } else if (api.at_beginning_of(page, tesseract::RIL_WORD)) {
            // The zero box is never read: add_line closes the word at U+0020 before it looks at
            // the coordinates.
            chars.push_back({U' ', 0, 0, 0, 0});
        }
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!api.bounding_box(page, kSymbol, &left, &top, &right, &bottom)) continue;
        // One symbol can hold several code points, such as a letter and a combining mark; they
        // share its box.
        for (char32_t c : cos::utf8_codepoints(text.get())) chars.push_back({c, left, top, right, bottom});
    } while (api.iterator_next(it.get(), kSymbol));
    // The loop hands over a line only when the next one begins, which leaves the last one to this
    // call.
    add_line(chars, lines);
    return lines;
}

// Returns the instance to the pool on every path.
struct Lease {
    Engine::Impl& pool;
    Recognizer api;
    ~Lease() { pool.give_back(std::move(api)); }
};

}  // namespace

std::expected<std::vector<Line>, Error> recognize(const Engine& engine, std::span<const std::uint8_t> pixels,
                                                  std::uint32_t width, std::uint32_t height) {
    auto channels = channel_count(pixels.size(), width, height);
    if (!channels) return std::unexpected(channels.error());
    try {
        // Declared outside the branch because data may point into it until recognition is done.
        std::vector<std::uint8_t> rgb;
        const std::uint8_t* data = pixels.data();
        int depth = *channels;
        if (depth == 4) {
            // Alpha is dropped, not blended.
            const std::size_t count = std::size_t{width} * height;
            rgb.resize(count * 3);
            for (std::size_t i = 0; i < count; ++i) {
                rgb[i * 3] = pixels[i * 4];
                rgb[i * 3 + 1] = pixels[i * 4 + 1];
                rgb[i * 3 + 2] = pixels[i * 4 + 2];
            }
            data = rgb.data();
            depth = 3;
        }
        // borrow may return null; the early return below is still fine, as give_back ignores null.
        Lease lease{engine.impl(), engine.impl().borrow()};
        if (!lease.api) return std::unexpected(Error::failed("the recogniser could not be started"));
        const TesseractApi& api = *tesseract().api;
        // The last argument is the bytes per row, with no padding between rows: 100 RGB pixels
        // make 300.
        api.set_image(lease.api.get(), data, static_cast<int>(width), static_cast<int>(height), depth,
                      static_cast<int>(width) * depth);
        if (api.recognize(lease.api.get(), nullptr) != 0)
            return std::unexpected(Error::failed("the recogniser could not read the image"));
        // The words are copied out before the lease ends, because give_back clears the instance
        // and its results.
        return collect(lease.api.get());
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::failed("out of memory"));
    }
}

}  // namespace qw::ocr
