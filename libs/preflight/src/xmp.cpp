/*
 * Finds single properties in an XMP packet and converts PDF dates to the form XMP uses. property
 * and prefixed_property both go through lookup, which parses the packet, walks its nodes in
 * document order and asks is_named whether an attribute or element matches. Names are compared by
 * namespace, so a packet may bind prefixes of its own choice. unescape and xmp_date work on plain
 * strings and need no packet.
 */
#include "quirewell/preflight/xmp.hpp"

#include <cstddef>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "quirewell/cos/date.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::preflight::xmp {

namespace {

// Copies into a new string in one pass, so inserted text is not searched again. `from` must not be
// empty, or the search position would never advance.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
        out.append(text, at, hit - at);
        out.append(to);
    }
    out.append(text, at, std::string::npos);
    text = std::move(out);
}

constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// The namespace names of the prefixes callers ask with.
std::optional<std::string_view> namespace_of(std::string_view prefix) {
    static constexpr std::pair<std::string_view, std::string_view> kKnown[] = {
        {"pdfaid", "http://www.aiim.org/pdfa/ns/id/"}, {"pdfuaid", "http://www.aiim.org/pdfua/ns/id/"},
        {"dc", "http://purl.org/dc/elements/1.1/"},    {"xmp", "http://ns.adobe.com/xap/1.0/"},
        {"pdf", "http://ns.adobe.com/pdf/1.3/"},       {"rdf", kRdf},
    };
    for (const auto& [p, uri] : kKnown)
        if (p == prefix) return uri;
    return std::nullopt;
}

// The namespace a prefix stands for at an element: the nearest declaration on it or above it.
std::optional<std::string_view> declared(pugi::xml_node element, std::string_view prefix) {
    const std::string attribute = prefix.empty() ? std::string("xmlns") : fmt::format("xmlns:{}", prefix);
    // The climb ends at the document node, which is not an element. The view returned points into
    // the parsed document and must not outlive it.
    for (pugi::xml_node n = element; n && n.type() == pugi::node_element; n = n.parent())
        if (pugi::xml_attribute a = n.attribute(attribute.c_str())) return std::string_view(a.value());
    return std::nullopt;
}

// Whether a qualified name used at `element` names (uri, local), written with `spelled` as its
// prefix when that is given. Unprefixed attributes have no namespace.
bool is_named(pugi::xml_node element, std::string_view qualified, std::string_view uri, std::string_view local,
              bool attribute, std::optional<std::string_view> spelled = std::nullopt) {
    // With xmlns:x bound to the right namespace, x:part matches just as pdfaid:part does, unless
    // `spelled` asks for the prefix too. Names under xmlns are declarations and never count as
    // properties.
    const std::size_t colon = qualified.find(':');
    const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
    const std::string_view name = colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
    if (name != local || (attribute && prefix.empty()) || prefix == "xmlns") return false;
    if (spelled && prefix != *spelled) return false;
    const auto bound = declared(element, prefix);
    return bound && *bound == uri;
}

// Takes direct text and CDATA only; text inside nested elements is left out.
std::string text_of(pugi::xml_node element) {
    std::string out;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) out += child.value();
    return out;
}

// An element property: the first item of an rdf:Alt, rdf:Seq or rdf:Bag, else its own text; trimmed.
std::optional<std::string> element_value(pugi::xml_node element) {
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const bool container = is_named(child, child.name(), kRdf, "Alt", false) ||
                               is_named(child, child.name(), kRdf, "Seq", false) ||
                               is_named(child, child.name(), kRdf, "Bag", false);
        if (!container) continue;
        for (pugi::xml_node item = child.first_child(); item; item = item.next_sibling())
            if (item.type() == pugi::node_element && is_named(item, item.name(), kRdf, "li", false))
                return cos::trim_white_space(text_of(item));
        // The first container decides: without an rdf:li in it there is no value, and text around
        // it is not used instead.
        return std::nullopt;
    }
    return cos::trim_white_space(text_of(element));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Expects digits only and does not check for overflow; the callers pass four at most.
int number_of(std::string_view digits) {
    int n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
}

// The first match wins at any depth, and on one element the attributes come before the element
// itself. A name without a colon, or with a prefix that namespace_of does not list, gives nothing.
std::optional<std::string> lookup(std::string_view xmp, std::string_view name, bool exact_prefix) {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::optional<std::string_view> spelled =
        exact_prefix ? std::optional(name.substr(0, colon)) : std::nullopt;
    const std::optional<std::string_view> uri = namespace_of(name.substr(0, colon));
    if (!uri) return std::nullopt;
    const std::string_view local = name.substr(colon + 1);

    pugi::xml_document document;
    // parse_doctype keeps a document type as a node; without it pugixml would skip the declaration
    // and the test below would never see one.
    constexpr unsigned kOptions = pugi::parse_default | pugi::parse_doctype | pugi::parse_pi;
    if (!document.load_buffer(xmp.data(), xmp.size(), kOptions, pugi::encoding_utf8)) return std::nullopt;
    // A document type could declare entities; such a packet is not read at all.
    for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling())
        if (node.type() == pugi::node_doctype) return std::nullopt;

    // Elements in document order, walked without recursion (packets nest as deep as they like).
    for (pugi::xml_node node = document.first_child(); node;) {
        if (node.type() == pugi::node_element) {
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
                if (is_named(node, a.name(), *uri, local, true, spelled)) return std::string(a.value());
            if (is_named(node, node.name(), *uri, local, false, spelled)) return element_value(node);
        }
        // Goes down first, then sideways, then climbs to the nearest ancestor with a next sibling.
        // At the end of the document the climb yields a null node, which ends the loop.
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling()) node = node.parent();
        if (node) node = node.next_sibling();
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> property(std::string_view xmp, std::string_view name) { return lookup(xmp, name, false); }

std::optional<std::string> prefixed_property(std::string_view xmp, std::string_view name) {
    return lookup(xmp, name, true);
}

std::string unescape(std::string_view text) {
    std::string out(text);
    // The ampersand entity is replaced last, so that text escaped twice is undone by one level
    // only: &amp;lt; becomes &lt; and stops there.
    replace_all(out, "&lt;", "<");
    replace_all(out, "&gt;", ">");
    replace_all(out, "&quot;", "\"");
    replace_all(out, "&apos;", "'");
    replace_all(out, "&amp;", "&");
    return out;
}

std::optional<std::string> xmp_date(std::string_view pdf_date) {
    const std::string trimmed = cos::trim_white_space(pdf_date);
    std::string_view text = trimmed;
    while (text.starts_with("D:")) text.remove_prefix(2);

    std::size_t run = 0;
    while (run < text.size() && is_digit(text[run])) ++run;
    if (run < 4) return std::nullopt;
    // Cut to 14 digits for the fields, while `run` still counts them all, so the zone sign is
    // looked for after the last digit.
    const std::string_view digits = text.substr(0, std::min<std::size_t>(run, 14));
    // A field needs both its digits: with six digits the month is read (6 >= 4 + 2) and the day
    // falls back to 01; with five the odd digit is ignored and the month is 01 too.
    auto field = [&](std::size_t at, std::string_view fallback) {
        return digits.size() >= at + 2 ? digits.substr(at, 2) : fallback;
    };
    const std::string_view year = digits.substr(0, 4);
    const std::string_view month = field(4, "01"), day = field(6, "01"), hour = field(8, "00"),
                           minute = field(10, "00"), second = field(12, "00");

    std::string zone = "Z";
    std::string_view zone_hours = "00", zone_minutes = "00";
    std::string zone_digits;
    if (run < text.size() && (text[run] == '+' || text[run] == '-')) {
        // Gathers the digits whatever separates them, so 01'30' after a plus gives 0130 and the
        // zone +01:30. Without a sign the zone stays Z.
        for (char c : text.substr(run + 1))
            if (is_digit(c)) zone_digits.push_back(c);
        if (zone_digits.size() >= 2) zone_hours = std::string_view(zone_digits).substr(0, 2);
        if (zone_digits.size() >= 4) zone_minutes = std::string_view(zone_digits).substr(2, 2);
        zone = fmt::format("{}{}:{}", text[run], zone_hours, zone_minutes);
    }

    // Out-of-range fields would make an invalid date in the packet: leave the date out instead.
    const int y = number_of(year), mo = number_of(month);
    // Checked before the day, because the month is then passed to days_in_month.
    if (mo < 1 || mo > 12) return std::nullopt;
    const int d = number_of(day);
    if (d < 1 || d > static_cast<int>(cos::days_in_month(y, static_cast<std::uint32_t>(mo)))) return std::nullopt;
    if (number_of(hour) > 23 || number_of(minute) > 59 || number_of(second) > 59) return std::nullopt;
    if (number_of(zone_hours) > 23 || number_of(zone_minutes) > 59) return std::nullopt;

    return fmt::format("{}-{}-{}T{}:{}:{}{}", year, month, day, hour, minute, second, zone);
}

}  // namespace qw::preflight::xmp
