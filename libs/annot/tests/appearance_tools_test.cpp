// Appearances we write, checked by independent tools: structure, rendering and extracted text.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quirewell/annot/annot.hpp"
#include "quirewell/annot/appearance.hpp"
#include "quirewell/annot/edit.hpp"
#include "quirewell/filters/stream.hpp"

using namespace qw;
using namespace qw::annot;
using namespace qw::annot::testing;
namespace fs = std::filesystem;

namespace {

// The box repeats the Rect of the body, so that the pixel check need not parse it. The two must be
// changed together.
struct Drawn {
    const char* body;
    std::array<int, 4> box;  // x0 y0 x1 y1 in page space
};

// One coloured comment of every drawable subtype, each in its own box.
const Drawn kComments[] = {
    {"/Subtype /Square /Rect [20 700 80 760] /C [1 0 0] /BS << /W 3 >>", {20, 700, 80, 760}},
    {"/Subtype /Circle /Rect [100 700 160 760] /C [0 0 1] /IC [0 1 0]", {100, 700, 160, 760}},
    {"/Subtype /Line /Rect [180 700 260 760] /C [1 0 0] /L [190 710 250 750] /LE [/ClosedArrow /OpenArrow] /BS << /W 2 >>",
     {180, 700, 260, 760}},
    {"/Subtype /Ink /Rect [280 700 340 760] /C [0 0.5 0] /InkList [[285 705 335 755 285 755]] /BS << /W 3 >>",
     {280, 700, 340, 760}},
    {"/Subtype /Highlight /Rect [360 700 420 720] /C [1 1 0] /QuadPoints [360 720 420 720 360 700 420 700]",
     {360, 700, 420, 720}},
    {"/Subtype /Underline /Rect [440 700 500 720] /C [0 0 1] /QuadPoints [440 720 500 720 440 700 500 700]",
     {440, 700, 500, 720}},
    {"/Subtype /StrikeOut /Rect [20 600 80 620] /C [1 0 0] /QuadPoints [20 620 80 620 20 600 80 600]",
     {20, 600, 80, 620}},
    {"/Subtype /Squiggly /Rect [100 600 160 620] /C [1 0 1] /QuadPoints [100 620 160 620 100 600 160 600]",
     {100, 600, 160, 620}},
    {"/Subtype /Caret /Rect [180 600 200 620] /C [0 0 1]", {180, 600, 200, 620}},
    {"/Subtype /Polygon /Rect [280 560 340 620] /C [1 0 0] /IC [1 0.8 0.8] /BE << /S /C /I 1 >> "
     "/Vertices [290 570 330 570 310 610]",
     {280, 560, 340, 620}},
    {"/Subtype /PolyLine /Rect [360 560 420 620] /C [0 0 1] /Vertices [365 565 415 615 365 615] /BS << /W 2 /S /D >>",
     {360, 560, 420, 620}},
    {"/Subtype /Text /Rect [440 600 460 620] /C [1 0.5 0] /Name /Comment", {440, 600, 460, 620}},
    {"/Subtype /FileAttachment /Rect [480 600 500 620] /C [0 0 1] /Name /Paperclip", {480, 600, 500, 620}},
    {"/Subtype /Stamp /Rect [20 460 220 520] /Name /Approved /QWStamp true /QWByLine (By Quality)",
     {20, 460, 220, 520}},
    {"/Subtype /Stamp /Rect [240 460 440 520] /Name /QWSignHere /QWStamp true", {240, 460, 440, 520}},
    {"/Subtype /Stamp /Rect [460 460 500 500] /Name /QWCheck /C [0 0 1]", {460, 460, 500, 500}},
    {"/Subtype /FreeText /Rect [20 300 220 400] /DA (/Helv 14 Tf 0 0 1 rg) /C [1 1 0.8] /BS << /W 1 >> "
     "/Contents (Boxed words here)",
     {20, 300, 220, 400}},
    {"/Subtype /FreeText /Rect [240 300 440 400] /DA (/Helv 12 Tf 0 0 0 rg) /CL [250 310 270 340 300 340] "
     "/RD [60 0 0 0] /LE /OpenArrow /Contents (Callout text)",
     {240, 300, 440, 400}},
    {"/Subtype /Redact /Rect [460 300 520 320] /C [1 0 0] /QuadPoints [460 320 520 320 460 300 520 300]",
     {460, 300, 520, 320}},
};

// Returns what the command writes to standard output. The exit status is not reported, and a pipe
// that can't be opened gives an empty string, so callers have to check the text itself.
std::string run(const std::string& cmd) {
    std::string out;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// Builds one page with all of kComments, regenerates each appearance, saves the file and gives it
// to three programs. Each checks something the others can't: the file structure, visible pixels
// and text that can be extracted.
TEST(AppearanceTools, EveryDrawableSubtypeSavesRendersAndExtracts) {
    for (const char* tool : {"qpdf", "mutool", "pdftotext"})
        if (!qw::testing::have_tool(tool)) GTEST_SKIP() << "no " << tool;
    std::string annots = "[";
    std::vector<std::string> bodies;
    for (std::size_t i = 0; i < std::size(kComments); ++i) {
        // Comment i becomes object 10 + i, the numbering that pages_with gives to the bodies. The
        // regeneration loop below depends on the same rule.
        annots += fmt::format("{} 0 R ", 10 + i);
        // The AS entry names a state that the new appearance doesn't have. Regeneration has to
        // remove it, as a viewer could otherwise show nothing. Flag value 4 is the print flag.
        bodies.push_back(fmt::format("<< /Type /Annot {} /F 4 /AS /Off >>", kComments[i].body));
    }
    auto doc = load(pages_with({annots + "]"}, bodies));
    for (std::size_t i = 0; i < std::size(kComments); ++i) {
        auto done = regenerate_appearance(doc, {static_cast<std::uint32_t>(10 + i), 0});
        ASSERT_TRUE(done) << kComments[i].body << ": " << to_string(done.error());
    }
    auto saved = doc.save({});
    ASSERT_TRUE(saved);
    const auto bytes = saved->joined();
    // The process id in the name keeps test runs that overlap from writing to the same directory.
    const fs::path dir = fs::temp_directory_path() / fmt::format("annot_tools_{}", ::getpid());
    fs::create_directories(dir);
    const fs::path pdf = dir / "comments.pdf";
    qw::testing::write_file(pdf.string(), std::string(bytes.begin(), bytes.end()));

    // qpdf exits with 0 only if it finds neither errors nor warnings.
    EXPECT_EQ(std::system(fmt::format("qpdf --check '{}' >/dev/null 2>&1", pdf.string()).c_str()), 0);

    const fs::path ppm = dir / "page.ppm";
    // At 72 dots per inch one point is one pixel, so the boxes can be used as pixel coordinates
    // without scaling.
    ASSERT_EQ(std::system(fmt::format("mutool draw -q -r 72 -o '{}' '{}' 1 2>/dev/null", ppm.string(), pdf.string()).c_str()), 0);
    const std::string image = qw::testing::read_file(ppm.string());
    int width = 0, height = 0, max = 0, consumed = 0;
    // Reads the header of a binary PPM. The %n stores how many characters were read and doesn't
    // count in the result, which is why 3 is expected for four arguments.
    ASSERT_EQ(std::sscanf(image.c_str(), "P6 %d %d %d%n", &width, &height, &max, &consumed), 3);
    // Exactly one white-space byte separates the header from the pixels.
    const std::size_t pixels = static_cast<std::size_t>(consumed) + 1;
    // Confirms the scale, and also the row length that the index below is computed with.
    ASSERT_EQ(width, 612);
    for (const Drawn& d : kComments) {
        int coloured = 0;
        for (int y = d.box[1]; y < d.box[3]; ++y)
            for (int x = d.box[0]; x < d.box[2]; ++x) {
                // PDF counts y upwards from the bottom, while image rows run down from the top. On
                // a page 792 high, y = 700 is row 91. Each pixel takes three bytes.
                const std::size_t at = pixels + 3 * (static_cast<std::size_t>(height - 1 - y) * width + x);
                // The page is white apart from the comments, so one darker pixel in the box proves
                // that something was drawn. The margin up to 250 ignores values that are almost
                // white.
                if (at + 2 < image.size() && (static_cast<unsigned char>(image[at]) < 250 ||
                                              static_cast<unsigned char>(image[at + 1]) < 250 ||
                                              static_cast<unsigned char>(image[at + 2]) < 250))
                    ++coloured;
            }
        EXPECT_GT(coloured, 0) << d.body;
    }

    const std::string text = run(fmt::format("pdftotext '{}' - 2>/dev/null", pdf.string()));
    // These words come from stamps and text boxes. The titles APPROVED and SIGN HERE occur in no
    // body, so they can only have come from the generated appearance.
    for (const char* words : {"APPROVED", "By Quality", "SIGN HERE", "Boxed words here", "Callout text"})
        EXPECT_NE(text.find(words), std::string::npos) << words << " in\n" << text;
    // Setting QW_KEEP to any value keeps the files for inspection.
    if (!std::getenv("QW_KEEP")) fs::remove_all(dir);
}

// Goes through add_comment instead of ready-made dictionaries, so it also covers the dictionaries
// that each kind of comment is turned into.
TEST(AppearanceTools, EveryKindAddedSavesAndRenders) {
    for (const char* tool : {"qpdf", "mutool"})
        if (!qw::testing::have_tool(tool)) GTEST_SKIP() << "no " << tool;
    auto doc = load(pages_with({""}));
    // A small form, a red square of 10 by 10, serves as the picture of the PictureStamp below. It
    // has to be in the document first, because the stamp refers to it by object id.
    cos::Dictionary form;
    form.set("Type", cos::Object::name("XObject"));
    form.set("Subtype", cos::Object::name("Form"));
    const double bbox[] = {0, 0, 10, 10};
    form.set("BBox", real_array(bbox));
    const std::string red = "1 0 0 rg 0 0 10 10 re f";
    const cos::ObjectId picture = doc.add_object(cos::Object(filters::compress_stream(
        std::move(form), std::span(reinterpret_cast<const std::uint8_t*>(red.data()), red.size()))));
    const RectCorners box{{20, 20}, {120, 60}};
    const std::vector<CommentKind> kinds = {
        StickyNote{NoteIcon::Key, {20, 780}},
        TextMarkup{MarkupStyle::Squiggly, {{20, 700, 120, 700, 20, 690, 120, 690}}},
        Rectangle{box},
        Oval{box},
        Line{true, {20, 20}, {200, 100}},
        Pencil{{{{20, 20}, {40, 60}, {60, 20}}}},
        TextBox{12, box},
        Typewriter{12, box},
        FillSignMark{SignMark::Cross, box},
        DrawnSignature{{{{20, 20}, {60, 60}}}},
        Stamp{StampKind::Confidential, box, "Ann"},
        TypedSignature{box, {{{0, 0}, {1, 0}, {0.5, 1}}}},
        PictureStamp{false, box, picture, {10, 10}, "logo"},
        RedactionMark{10, {1, 1, 1}, 1, OverlayFont::TiRo, true, {{20, 700, 120, 700, 20, 690, 120, 690}}, "Gone"},
        Polygon{true, {{20, 20}, {100, 20}, {60, 90}}},
        PolyLine{{{20, 20}, {100, 20}, {60, 90}}},
        Callout{12, {10, 400}, {5, 300}, box},
        InsertedText{{{20, 20}, {30, 30}}},
        FileAttachment{AttachmentIcon::Graph, {300, 300}, "notes.txt", {'h', 'i'}},
    };
    // Guards the list against accidental loss. A new kind means raising this number and the one
    // expected from list_comments.
    ASSERT_EQ(kinds.size(), 19u);
    for (const CommentKind& kind : kinds) {
        // All kinds get the same style, with an opacity below 1 and a fill, so that each is tried
        // with these settings.
        NewComment c;
        c.kind = kind;
        c.color = {0, 0, 1};
        c.fill = Rgb{1, 1, 0.8};
        c.opacity = 0.8;
        c.width = 2;
        c.contents = "text";
        c.author = "Ann";
        // The id and the date are fixed, so the result doesn't depend on the clock.
        auto at = add_comment(doc, c, EditContext{"id", "D:20250101000000Z"});
        ASSERT_TRUE(at) << static_cast<int>(kind.tag()) << ": " << to_string(at.error());
    }
    // Each call must add exactly one listed comment, even for kinds that are built from several
    // strokes or quads.
    EXPECT_EQ(list_comments(doc).size(), 19u);
    auto saved = doc.save({});
    ASSERT_TRUE(saved);
    const auto bytes = saved->joined();
    const fs::path dir = fs::temp_directory_path() / fmt::format("annot_kinds_{}", ::getpid());
    fs::create_directories(dir);
    const fs::path pdf = dir / "kinds.pdf";
    qw::testing::write_file(pdf.string(), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(std::system(fmt::format("qpdf --check '{}' >/dev/null 2>&1", pdf.string()).c_str()), 0);
    // Error output is merged into the result because the check searches it for the word "error".
    // The exit status is lost in run, so the next check makes sure that an image was written.
    const std::string errors = run(fmt::format("mutool draw -q -o '{}' '{}' 1 2>&1", (dir / "p.png").string(), pdf.string()));
    EXPECT_EQ(errors.find("error"), std::string::npos) << errors;
    EXPECT_TRUE(fs::exists(dir / "p.png"));
    if (!std::getenv("QW_KEEP")) fs::remove_all(dir);
}

}  // namespace
