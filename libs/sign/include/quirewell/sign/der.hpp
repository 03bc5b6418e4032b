// The DER reader and writer every ASN.1 structure of the library goes through.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/sign/bytes.hpp"
#include "quirewell/sign/time.hpp"

namespace qw::sign::der {

// One element; both views point into the buffer that was read.
struct Element {
    std::uint8_t tag = 0;
    BytesView content;
    BytesView encoding;
};

// ---- reading ----
Result<std::pair<Element, BytesView>> read_element(BytesView bytes);
Result<Element> read_one(BytesView bytes);
Result<Element> read_inner(const Element& element);
Result<std::vector<Element>> read_children(const Element& element);
Result<Element> expect_tag(const Element& element, std::uint8_t tag, std::string_view label);
Result<std::string> read_oid(const Element& element);
Result<std::uint64_t> read_small_uint(const Element& element);
Result<BytesView> read_bit_string(const Element& element);
std::optional<std::string> read_string(const Element& element);
Result<CivilDateTime> read_time(const Element& element);

// The first BER element of the bytes in DER form: indefinite lengths become definite ones and
// constructed OCTET STRINGs one primitive string; an element that needs neither keeps its bytes.
// What follows the element is ignored.
Result<Bytes> ber_to_der(BytesView bytes);

// ---- writing: parts are complete encodings ----
Bytes encode(std::uint8_t tag, BytesView content);
// The identifier and length bytes of an element whose content is `length` bytes.
Bytes header(std::uint8_t tag, std::uint64_t length);
Bytes sequence(std::initializer_list<BytesView> parts);
Bytes sequence(const std::vector<Bytes>& parts);
Bytes set_of(const std::vector<Bytes>& parts);
Bytes integer(BytesView magnitude);
Bytes small_integer(std::uint64_t value);
Bytes bit_string(BytesView bytes);
Bytes octet_string(BytesView bytes);
Bytes null();
Bytes oid(std::string_view dotted);
Bytes attribute(std::string_view oid_text, BytesView value);
Bytes algorithm_identifier(std::string_view oid_text, std::optional<BytesView> parameters = std::nullopt);
Bytes extension(std::string_view oid_text, bool critical, BytesView value);

// The arcs of a dotted identifier constant, read one at a time from the front.
class OidArcs {
public:
    explicit OidArcs(std::string_view dotted) : rest_(dotted) {}
    // The next arc, none at the end; a component that is not a number is a defect of the caller.
    std::optional<std::uint64_t> next();

private:
    std::string_view rest_;
    bool done_ = false;
};

inline OidArcs oid_arcs(std::string_view dotted) { return OidArcs(dotted); }

}  // namespace qw::sign::der
