// Field authoring: the form dictionary and fonts that new fields hang on, default appearance texts,
// the appearance settings a properties dialog shows, and redrawing every widget of a field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/forms/appearance.hpp"
#include "quirewell/forms/error.hpp"
#include "quirewell/forms/model.hpp"

namespace qw::forms {

using Rgb = std::array<double, 3>;

// Indexes the standard form fonts Helv, TiRo and Cour.
enum class FieldFont : std::uint8_t { Helvetica = 0, Times = 1, Courier = 2 };

// /BS /S: S, D, B, I, U.
enum class BorderStyle : std::uint8_t { Solid = 0, Dashed = 1, Beveled = 2, Inset = 3, Underline = 4 };

struct FieldAppearance {
    std::optional<Rgb> border_colour;  // /MK /BC
    std::optional<Rgb> fill_colour;    // /MK /BG
    double border_width = 1;           // /BS /W
    Rgb text_colour{0, 0, 0};          // the DA's colour
    FieldFont font = FieldFont::Helvetica;
    BorderStyle border_style = BorderStyle::Solid;
    friend bool operator==(const FieldAppearance&, const FieldAppearance&) = default;
};

inline constexpr std::string_view kTextFieldDa = "/Helv 12 Tf 0 g";  // text, date, drop-down and list fields
inline constexpr std::string_view kCheckFieldDa = "/ZaDb 0 Tf 0 g";  // check boxes and radio groups

// The resource name (Helv, TiRo, Cour) and base font of a font choice.
std::string_view font_resource_name(FieldFont font);

// An indirect /AcroForm with /Fields, /DA and the three standard fonts in /DR /Font; its id.
Result<cos::ObjectId> ensure_form_resources(cos::Document& document);

// "/Cour 100 Tf 1 0 0 rg": the size clamped to 0..100, the colour as given.
std::string make_da(FieldFont font, const Rgb& colour, double size);

// From the first widget; what can't be read takes its default.
FieldAppearance field_appearance(const cos::Document& document, const FormField& field);
appearance::CheckStyle field_check_style(const cos::Document& document, const FormField& field);

// A grey, RGB or CMYK colour array as RGB; none for an absent value or another count.
std::optional<Rgb> rgb_from_colour_array(const cos::Document& document, const cos::Object* value);

// ---- regeneration ----

// New normal appearances (/AP << /N … >> only) for every widget of the named field.
Result<void> update_field_appearance(cos::Document& document, std::string_view name);

struct WidgetBox {
    std::string content;  // background and border
    double w = 1;
    double h = 1;
};

// The background and border from a direct /MK's three-component /BG and /BC.
WidgetBox widget_box(const cos::Document& document, const Widget& widget);

// A Flate-compressed form XObject with /BBox [0 0 w h].
cos::Stream form_xobject(std::string_view content, cos::Dictionary resources, double w, double h);

// ---- adding, deleting, duplicating, button images ----

// The kind of a new field with its settings.
struct NewField {
    struct Text { bool multiline = false; };
    struct Date {};
    struct CheckBox {};
    struct Radio {
        std::string export_value;          // the button's on-state name
        std::optional<std::string> group;  // joins the radio group of that full name, or starts it
    };
    struct Combo {
        std::vector<std::string> options;
        bool editable = false;
    };
    struct List {
        std::vector<std::string> options;
        bool multi_select = false;
    };
    struct Button { std::string caption; };
    struct Image {};  // a push button that asks for a picture
    struct Signature {};

    std::variant<Text, Date, CheckBox, Radio, Combo, List, Button, Image, Signature> value;
};

using FieldRect = std::array<double, 4>;  // x0 y0 x1 y1, either order per axis

// Each axis ordered smaller first; none when a coordinate isn't finite or a side is below 4 points.
std::optional<FieldRect> usable_rect(const FieldRect& rect);

// One new field with one widget on the page; the full name of the field the widget belongs to.
Result<std::string> add_field(cos::Document& document, std::size_t page, const FieldRect& rect, const NewField& field,
                              const std::optional<std::string>& name);

// Takes the field's widgets off every page and the field out of its parent's /Kids or /Fields; the
// objects stay, unreferenced.
Result<void> delete_field(cos::Document& document, std::string_view name);

// Wraps the image in an icon, points every widget's /MK /I at it and redraws the button.
Result<void> set_button_image(cos::Document& document, std::string_view name, cos::ObjectId image, std::uint32_t width,
                              std::uint32_t height);

}  // namespace qw::forms

namespace qw::forms::author {

// Copies of the field's first widget on the pages that don't show the field yet; the number added.
Result<std::uint64_t> duplicate_field(cos::Document& document, std::string_view name, std::span<const std::size_t> pages);

}  // namespace qw::forms::author
