#include "quirewell/content/walk.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quirewell/cos/parser.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/test_support/documents.hpp"
#include "quirewell/test_support/pdf_builder.hpp"

namespace qw::content {
namespace {

std::string stream_obj(const std::string& dict, const std::string& data) {
    return fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", dict, data.size(), data);
}

// /Im: an image (10); /F: a form (11) moved by 5 5 that draws /Im with the resources it inherits;
// /S: a form (12) with resources of its own that draws itself, then /Im; /N: not a stream (13);
// /D: a direct dictionary, not a Reference.
cos::Document document() {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog >>");
    b.add(10, stream_obj("/Type /XObject /Subtype /Image /Width 1 /Height 1", "x"));
    b.add(11, stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Matrix [1 0 0 1 5 5]", "/Im Do"));
    b.add(12, stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /S 12 0 R /Im 10 0 R >> >>",
                         "2 0 0 2 0 0 cm /S Do /Im Do"));
    b.add(13, "42");
    return testing::load(b);
}

cos::Dictionary resources() {
    cos::Dictionary xobjects{{"Im", cos::Object(cos::ObjectId{10, 0})}, {"F", cos::Object(cos::ObjectId{11, 0})},
                             {"S", cos::Object(cos::ObjectId{12, 0})}, {"N", cos::Object(cos::ObjectId{13, 0})},
                             {"D", cos::Object(cos::Dictionary{})}};
    return cos::Dictionary{{"XObject", cos::Object(std::move(xobjects))}};
}

// Each Do as "kind number@depth a,e marks", kinds M(issing) I(mage) F(orm) O(ther).
class Draws final : public Processor {
public:
    void xobject(const XObject& x, const WalkState& state) override {
        static constexpr char kKinds[] = {'M', 'I', 'F', 'O'};
        seen.push_back(fmt::format("{}{}@{} {},{} {}", kKinds[static_cast<int>(x.kind)], x.id.number, state.depth,
                                   state.ctm[0], state.ctm[4], state.marks.size()));
    }
    bool enter_form(const XObject& x, const Matrix&, const WalkState&) override { return x.id.number != refused; }
    void leave_form(const XObject& x, const WalkState&) override { seen.push_back(fmt::format("left {}", x.id.number)); }

    std::vector<std::string> seen;
    std::uint32_t refused = 0;
};

TEST(Walk, StateAndFormsAtEachDo) {
    const cos::Document doc = document();
    WalkOptions last;
    last.matrix_operands = MatrixOperands::AsInterpreter;
    WalkOptions flat;
    flat.enter_forms = false;
    WalkOptions one_saved;
    one_saved.limits.saved_states = 1;
    WalkOptions one_ignored = one_saved;
    one_ignored.saved_past = SavedPast::Ignored;
    WalkOptions self = flat;
    self.enter_forms = true;
    self.limits.self_drawing = true;
    self.limits.depth = 3;
    WalkOptions no_budget;
    no_budget.limits.operations = 0;
    const struct {
        const char* content;
        WalkOptions options;
        std::vector<std::string> expected;
    } cases[] = {
        {"q 2 0 0 2 0 0 cm Q /Im Do", {}, {"I10@0 1,0 0"}},
        {"Q Q 3 0 0 3 7 0 cm /Im Do", {}, {"I10@0 3,7 0"}},
        // Six numbers exactly.
        {"9 2 0 0 2 0 0 cm /Im Do (x) 1 0 0 1 0 cm /Im Do", {}, {"I10@0 1,0 0", "I10@0 1,0 0"}},
        // Or as the interpreter reads them: the first six numbers, other operands passed over and
        // the missing ones as 0.
        {"9 2 0 0 2 0 0 cm /Im Do", last, {"I10@0 9,2 0"}},
        {"0.5 3 cm /Im Do", last, {"I10@0 0.5,0 0"}},
        {"2 0 0 2 /X (s) [1] <</A 1>> 7 0 cm /Im Do", last, {"I10@0 2,7 0"}},
        {"0.5 3 cm /Im Do", {}, {"I10@0 1,0 0"}},
        // Nesting past the saved states is counted: its Q restores nothing.
        {"q q 2 0 0 2 0 0 cm Q /Im Do Q /Im Do", one_saved, {"I10@0 2,0 0", "I10@0 1,0 0"}},
        // Or ignored: each Q brings back the last state stored.
        {"q q 2 0 0 2 0 0 cm Q /Im Do Q /Im Do", one_ignored, {"I10@0 1,0 0", "I10@0 1,0 0"}},
        {"/P <</MCID 3>> BDC /X BMC /Im Do EMC EMC EMC /Im Do", {}, {"I10@0 1,0 2", "I10@0 1,0 0"}},
        // A form's matrix and inherited resources; names that draw nothing.
        {"2 0 0 2 0 0 cm /F Do", {}, {"F11@0 2,0 0", "I10@1 2,10 0", "left 11"}},
        {"/N Do /D Do /Nope Do (Im) Do Do", {}, {"O13@0 1,0 0", "M0@0 1,0 0", "M0@0 1,0 0"}},
        {"/F Do", flat, {"F11@0 1,0 0"}},
        {"/F Do", no_budget, {"F11@0 1,0 0"}},
        // A form drawing itself is not walked again unless the limits allow it, then down to the depth.
        {"/S Do", {}, {"F12@0 1,0 0", "F12@1 2,0 0", "I10@1 2,0 0", "left 12"}},
        {"/S Do", self,
         {"F12@0 1,0 0", "F12@1 2,0 0", "F12@2 4,0 0", "F12@3 8,0 0", "I10@3 8,0 0", "left 12", "I10@2 4,0 0",
          "left 12", "I10@1 2,0 0", "left 12"}},
    };
    for (const auto& c : cases) {
        Draws draws;
        walk(doc, decode(cos::as_bytes(std::string_view(c.content))), resources(), draws, c.options);
        EXPECT_EQ(draws.seen, c.expected) << c.content;
    }
    Draws refusing;
    refusing.refused = 11;
    walk(doc, decode(cos::as_bytes(std::string_view("/F Do"))), resources(), refusing);
    EXPECT_EQ(refusing.seen, std::vector<std::string>{"F11@0 1,0 0"});
}

TEST(Walk, RecordSharedAcrossWalks) {
    const cos::Document doc = document();
    WalkOptions options;
    options.limits.repeat_depth = 0;  // every form is walked the first time it is met only
    WalkRecord record;
    Draws draws;
    Walker walker(doc, draws, options, record);
    const auto ops = decode(cos::as_bytes(std::string_view("/F Do")));
    walker.walk(ops, resources(), kIdentity);
    walker.walk(ops, resources(), kIdentity);
    EXPECT_EQ(draws.seen, (std::vector<std::string>{"F11@0 1,0 0", "I10@1 1,5 0", "left 11", "F11@0 1,0 0"}));
    EXPECT_EQ(record.operations, 3u);
    EXPECT_TRUE(record.forms.contains({11, 0}));
}

// Streams walked as one content: the matrix and saved states carry over, each operation is placed
// by stream and index, and save/restore follow only the states stored.
TEST(Walk, StreamsAsOneContent) {
    class Steps final : public Processor {
    public:
        void operation(const Operation& op, const WalkState& state) override {
            seen.push_back(fmt::format("{}:{} {} {}", state.stream, state.index, std::string_view(op.op), state.ctm[0]));
        }
        void save(const WalkState&) override { seen.push_back("save"); }
        void restore(const WalkState& state) override { seen.push_back(fmt::format("restore {}", state.ctm[0])); }
        std::vector<std::string> seen;
    } steps;
    const std::vector<std::vector<Operation>> streams{decode(cos::as_bytes(std::string_view("q q 2 0 0 2 0 0 cm"))),
                                                      {},
                                                      decode(cos::as_bytes(std::string_view("Q Q")))};
    WalkOptions options;
    options.limits.saved_states = 1;
    WalkRecord record;
    const cos::Document doc = document();
    Walker(doc, steps, options, record).walk(std::span<const std::vector<Operation>>(streams), {}, kIdentity);
    EXPECT_EQ(steps.seen, (std::vector<std::string>{"0:0 q 1", "save", "0:1 q 1", "0:2 cm 1", "2:0 Q 2", "2:1 Q 2",
                                                    "restore 1"}));
}

TEST(Walk, RewriteSeesEachOperationAfterItIsApplied) {
    class Mover final : public Processor {
    public:
        void xobject(const XObject& x, const WalkState&) override { seen.push_back(fmt::format("xobject {}", x.id.number)); }
        void rewrite(Operation& op, const WalkState& state) override {
            seen.push_back(fmt::format("{} {} {}", std::string_view(op.op), state.index, state.ctm[0]));
            moved.push_back(std::move(op));
        }
        std::vector<std::string> seen;
        std::vector<Operation> moved;
    } mover;
    auto ops = decode(cos::as_bytes(std::string_view("q 2 0 0 2 0 0 cm /Im Do Q Do (x) Tj")));
    const auto before = ops;
    WalkOptions options;
    options.enter_forms = false;
    WalkRecord record;
    const cos::Document doc = document();
    Walker(doc, mover, options, record).rewrite(ops, resources(), kIdentity);
    EXPECT_EQ(mover.seen, (std::vector<std::string>{"q 0 1", "cm 1 2", "xobject 10", "Do 2 2", "Q 3 1", "Do 4 1",
                                                    "Tj 5 1"}));
    EXPECT_EQ(mover.moved, before);
}

TEST(Walk, FormsBegunForRewritingKeepTheLimits) {
    const cos::Document doc = document();
    const cos::Stream& moved = *doc.get(11)->as_stream();      // "/Im Do"
    const cos::Stream& drawing = *doc.get(12)->as_stream();    // draws itself
    const cos::ObjectId self{12, 0};
    Processor none;
    WalkOptions options;
    options.limits.depth = 2;
    WalkRecord record;
    Walker top(doc, none, options, record);
    EXPECT_EQ(top.begin_form(moved), (std::vector<std::uint8_t>{'/', 'I', 'm', ' ', 'D', 'o'}));
    ASSERT_TRUE(top.begin_form(drawing, self));
    Walker inside = top.nested(none);
    EXPECT_FALSE(inside.begin_form(drawing, self));  // inside itself
    EXPECT_TRUE(inside.begin_form(drawing));         // a pattern cell or mask group is no form drawn by Do
    EXPECT_FALSE(inside.nested(none).begin_form(moved));  // past the depth
    top.end_form(self);
    EXPECT_TRUE(inside.begin_form(drawing, self));

    // Each form begun costs operations; once they are spent, none is begun.
    WalkOptions costly;
    costly.limits.operations = 5;
    costly.limits.form_cost = 3;
    WalkRecord spent;
    Walker counted(doc, none, costly, spent);
    EXPECT_TRUE(counted.begin_form(moved));
    EXPECT_TRUE(counted.begin_form(moved));
    EXPECT_FALSE(counted.begin_form(moved));
    EXPECT_EQ(spent.operations, 6u);

    WalkOptions small;
    small.limits.decoded_bytes = 50;
    const std::vector<std::uint8_t> spaces(100, ' ');
    WalkRecord unread;
    EXPECT_FALSE(Walker(doc, none, small, unread).begin_form(filters::compress_stream({}, spaces)));
}

TEST(Walk, RewritingCountsOperationsAsTheyCome) {
    class Counter final : public Processor {
    public:
        void rewrite(Operation&, const WalkState&) override { seen.push_back(record->operations); }
        const WalkRecord* record = nullptr;
        std::vector<std::uint64_t> seen;
    } counter;
    auto ops = decode(cos::as_bytes(std::string_view("q Q (x) Tj")));
    WalkOptions options;
    options.enter_forms = false;
    WalkRecord record;
    counter.record = &record;
    const cos::Document doc = document();
    Walker(doc, counter, options, record).rewrite(ops, resources(), kIdentity);
    EXPECT_EQ(counter.seen, (std::vector<std::uint64_t>{1, 2, 3}));
}

}  // namespace
}  // namespace qw::content
