/*
 * Turns the bytes of a content stream into a list of operations and back again, and holds the
 * helpers that read a matrix from operands and map a rectangle through one. decode() runs one
 * lexer over the bytes, gathers operands in a pending list and gives them to the operator that
 * follows; at BI it hands the same lexer to the inline image reader. Damaged input raises no error
 * in this code: bad pieces are skipped, or the rest is given up, and the operations read so far
 * are returned. encode() writes each operation so that the image reader's rules for ID and EI are
 * met.
 */
#include "quirewell/content/content.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "quirewell/cos/parser.hpp"

namespace qw::content {

namespace {

// Failed operands rescan the rest of the content; past this many bytes rescanned per content byte
// the rest is given up, so hostile bracket runs cannot make decoding quadratic.
constexpr std::size_t kRescanFactor = 4;
constexpr std::size_t kRescanFloor = std::size_t{64} << 10;  // small contents may always rescan this much

bool starts_operand(std::uint8_t c) {
    return c == '(' || c == '+' || c == '-' || c == '.' || c == '/' || c == '<' || c == '[' || (c >= '0' && c <= '9');
}

bool starts_number(std::uint8_t c) { return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'); }

bool is_stray(std::uint8_t c) { return c == ')' || c == '>' || c == ']' || c == '{' || c == '}'; }

std::string_view as_view(std::span<const std::uint8_t> s) {
    return {reinterpret_cast<const char*>(s.data()), s.size()};
}

// EI at p followed by whitespace, a delimiter or the end.
bool ei_at(std::span<const std::uint8_t> c, std::size_t p) {
    // The size test comes first so that both bytes exist before they are read.
    if (p + 2 > c.size() || c[p] != 'E' || c[p + 1] != 'I') return false;
    return p + 2 == c.size() || !cos::is_regular(c[p + 2]);
}

// Reads the inline image after BI; the lexer ends past EI or at the end of the bytes.
InlineImage read_inline_image(cos::Lexer& lx) {
    const auto c = lx.data();
    const std::size_t n = c.size();
    InlineImage image;
    for (;;) {
        lx.skip_whitespace();
        if (lx.keyword("ID")) break;
        auto key = cos::parse_object(lx, 0);
        if (!key || !key->is_name()) {
            // A bad key or value gives up the rest of the content. The image keeps the entries
            // read so far and has no data.
            lx.pos = n;
            return image;
        }
        auto value = cos::parse_object(lx, 0);
        if (!value) {
            lx.pos = n;
            return image;
        }
        image.dict.set(key->as_name()->bytes, std::move(*value));
    }
    // One byte after ID is skipped as the separator, whatever it is. The minimum keeps the start
    // inside the content when ID is its very end.
    const std::size_t data_start = std::min(lx.pos + 1, n);
    // In "ID EI" the only white space before EI is the separator just skipped, so the search
    // below, which starts one byte later, would miss it.
    if (ei_at(c, data_start)) {
        lx.pos = data_start + 2;
        return image;
    }
    // Starting one past data_start keeps c[p - 1] inside the data. The memchr length leaves out
    // the last byte, since an E there has no room for an I.
    for (std::size_t p = data_start + 1; p + 2 <= n; ++p) {
        const void* hit = std::memchr(c.data() + p, 'E', n - p - 1);
        if (!hit) break;
        p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - c.data());
        // The white space before EI is required and is not part of the data: "ID ab EI" yields
        // "ab".
        if (cos::is_whitespace(c[p - 1]) && ei_at(c, p)) {
            image.data.assign(as_view(c.subspan(data_start, p - 1 - data_start)));
            lx.pos = p + 2;
            return image;
        }
    }
    image.data.assign(as_view(c.subspan(data_start)));
    lx.pos = n;
    return image;
}

}  // namespace

Operation Operation::make(cos::BytesView op, std::vector<cos::Object> operands) {
    Operation operation;
    operation.op = cos::Bytes(op);
    operation.operands = std::move(operands);
    return operation;
}

// An operation spans from its first pending operand, or its operator if there is none, to just
// past the operator or EI.
std::vector<Operation> decode(std::span<const std::uint8_t> content) {
    const std::size_t n = content.size();
    // Four times the size exceeds the floor only above 16 KiB. The division test keeps the product
    // from wrapping.
    std::size_t rescan_budget = std::max(kRescanFloor, n > std::numeric_limits<std::size_t>::max() / kRescanFactor
                                                           ? std::numeric_limits<std::size_t>::max()
                                                           : n * kRescanFactor);
    cos::Lexer lx(content);
    lx.other_hex_bytes_as_zero = true;
    std::vector<Operation> ops;
    std::vector<cos::Object> pending;
    // Holds a meaningful offset only while pending is not empty.
    std::size_t pending_start = 0;

    // Takes the end offset from the lexer, so the lexer must already stand past the operator, or
    // past EI for an image. The clear is needed in both cases: it drops the operands of an image
    // and puts the moved-from list into a known state.
    auto emit = [&](cos::Bytes op, std::size_t at, std::optional<InlineImage> image, bool keep_operands) {
        Operation operation;
        operation.op = std::move(op);
        if (keep_operands) operation.operands = std::move(pending);
        pending.clear();
        operation.inline_image = std::move(image);
        operation.start = at;
        operation.end = lx.pos;
        ops.push_back(std::move(operation));
    };

    for (;;) {
        lx.skip_whitespace();
        if (lx.at_end()) break;  // trailing operands without an operator are dropped
        const std::size_t q = lx.pos;
        const std::uint8_t c = content[q];
        // A token begun as a number but read by the page interpreter as a word is an operator,
        // ending the operation before it.
        const bool number_word = starts_number(c) && cos::number_token_is_word(as_view(lx.regular_token()));
        // The look-ahead moved the lexer, so it is put back for the operand to be parsed from its
        // first byte.
        lx.pos = q;
        if (starts_operand(c) && !number_word) {
            auto operand = cos::parse_object(lx, 0);
            if (operand) {
                if (pending.empty()) pending_start = q;
                pending.push_back(std::move(*operand));
                continue;
            }
            const std::size_t scanned = lx.pos > q ? lx.pos - q : 1;
            // With 100,000 bytes the budget is 400,000. Failures that each scan to the end and
            // resume one byte later use 399,994 in four rounds, and the fifth brings it to 0.
            rescan_budget = scanned >= rescan_budget ? 0 : rescan_budget - scanned;
            // A broken literal string swallows the rest of the content.
            lx.pos = (c == '(' || rescan_budget == 0) ? n : q + 1;
            continue;
        }
        if (is_stray(c)) {
            lx.pos = q + 1;
            continue;
        }
        // The delimiters are dealt with above, so the token has at least one byte and the loop
        // moves on.
        const std::string_view token = as_view(lx.regular_token());
        // These words begin like operators but are operands, so they join the pending list.
        if (token == "true" || token == "false" || token == "null") {
            if (pending.empty()) pending_start = q;
            pending.push_back(token == "null" ? cos::Object() : cos::Object(token == "true"));
            continue;
        }
        const std::size_t start = pending.empty() ? q : pending_start;
        if (token == "BI") {
            InlineImage image = read_inline_image(lx);
            emit(cos::Bytes(token), start, std::move(image), false);
        } else {
            emit(cos::Bytes(token), start, std::nullopt, true);
        }
    }
    return ops;
}

void write_operation(const Operation& operation, cos::ByteBuffer& out) {
    if (operation.inline_image) {
        cos::append(out, "BI");
        for (const auto& entry : operation.inline_image->dict.entries()) {
            out.push_back(' ');
            cos::write_name(entry.key, out);
            out.push_back(' ');
            cos::write_object(entry.value, out);
        }
        cos::append(out, " ID ");
        cos::append(out, operation.inline_image->data);
        // The line end before EI is the white space the reader looks for and drops, as the single
        // space after ID is the byte it skips, so neither ends up in the data.
        cos::append(out, "\nEI\n");
        return;
    }
    for (const auto& operand : operation.operands) {
        cos::write_object(operand, out);
        out.push_back(' ');
    }
    cos::append(out, operation.op);
    out.push_back('\n');
}

cos::ByteBuffer encode(std::span<const Operation> operations) {
    cos::ByteBuffer out;
    for (const auto& operation : operations) write_operation(operation, out);
    return out;
}

// Gives no matrix unless there are exactly six operands and each is an integer or a real.
std::optional<Matrix> operands_as_matrix(std::span<const cos::Object> operands) {
    if (operands.size() != 6) return std::nullopt;
    Matrix m{};
    for (std::size_t i = 0; i < 6; ++i) {
        if (const auto* v = operands[i].as_integer())
            m[i] = static_cast<double>(*v);
        else if (const auto* r = operands[i].as_real())
            m[i] = *r;
        else
            return std::nullopt;
    }
    return m;
}

Rect transform_rect(const Matrix& m, const Rect& r) {
    constexpr double kMax = std::numeric_limits<double>::max();
    // The bounds start inside out so that the first usable corner replaces them. If no corner is
    // usable they are returned that way, with the minimum above the maximum.
    double min_x = kMax, min_y = kMax, max_x = -kMax, max_y = -kMax;
    // All four corners are needed because a turn can make a different one extreme: a quarter turn
    // takes (10, 20) to (-20, 10).
    const double corners[4][2] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}};
    for (const auto& [x, y] : corners) {
        const double tx = m[0] * x + m[2] * y + m[4];
        const double ty = m[1] * x + m[3] * y + m[5];
        // Comparisons with NaN are false, so NaN corners leave the bounds alone.
        if (tx < min_x) min_x = tx;
        if (tx > max_x) max_x = tx;
        if (ty < min_y) min_y = ty;
        if (ty > max_y) max_y = ty;
    }
    return {min_x, min_y, max_x, max_y};
}

}  // namespace qw::content
