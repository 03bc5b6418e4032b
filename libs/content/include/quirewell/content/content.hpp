// Content streams: decoded bytes to operations and back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quirewell/cos/object.hpp"
#include "quirewell/cos/serialize.hpp"

namespace qw::content {

// An inline image: its dictionary entries as written (abbreviated keys stay) and the data between ID and EI.
struct InlineImage {
    cos::Dictionary dict;
    cos::Bytes data;
    friend bool operator==(const InlineImage&, const InlineImage&) = default;
};

struct Operation {
    cos::Bytes op;  // the operator token: BT, Tj, cm, Do, or BI for an inline image
    std::vector<cos::Object> operands;
    std::optional<InlineImage> inline_image;
    std::size_t start = 0;  // offset of the first operand, or of the operator when it has none
    std::size_t end = 0;    // just past the operator (for BI: just past EI)

    static Operation make(cos::BytesView op, std::vector<cos::Object> operands = {});

    friend bool operator==(const Operation&, const Operation&) = default;
};

// The number text of generated content streams and appearance strings: `decimals` decimals at most
// (three by default), trailing zeros and point cut, never an exponent; magnitudes that round to zero
// and non-finite values written 0.
std::string fmt_number(double value, int decimals = 3);

// Never fails: damaged content gives the operations that could be read.
std::vector<Operation> decode(std::span<const std::uint8_t> content);

void write_operation(const Operation& operation, cos::ByteBuffer& out);
cos::ByteBuffer encode(std::span<const Operation> operations);

// a b c d e f, as the operands of cm.
using Matrix = std::array<double, 6>;

struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// fmt_number with four decimals.
std::string format_number(double value);

// The product m * n: m applied first, then n (as "m cm" inside "n cm").
Matrix multiply(const Matrix& m, const Matrix& n);
// The inverse, or nothing when the determinant is below 1e-12 in magnitude or not finite.
std::optional<Matrix> invert(const Matrix& m);

// Six numeric operands as a matrix, else nothing.
std::optional<Matrix> operands_as_matrix(std::span<const cos::Object> operands);

// The bounding box of the rectangle's corners mapped through the matrix; NaN corners are ignored.
Rect transform_rect(const Matrix& m, const Rect& r);

}  // namespace qw::content
