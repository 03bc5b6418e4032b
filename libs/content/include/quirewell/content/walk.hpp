// Walking content with the graphics state: the q/Q stack and the matrix, marked content, and the
// XObjects drawn through Do, forms entered with their own resources and matrix. The libraries that
// read or measure content supply a processor; the limits live here.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quirewell/content/content.hpp"
#include "quirewell/cos/document.hpp"

namespace qw::content {

inline constexpr Matrix kIdentity{1, 0, 0, 1, 0, 0};

struct WalkLimits {
    std::size_t depth = 12;  // forms nested deeper are not walked
    // From this depth on, a form already met in the walk is not walked again.
    std::size_t repeat_depth = std::numeric_limits<std::size_t>::max();
    // A form drawn from inside itself draws nothing more in readers; it is not walked again.
    bool self_drawing = false;
    // Past this many operations walked no further form is entered; those begun finish their own.
    std::uint64_t operations = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t form_cost = 0;  // counted as operations for each form begun for rewriting
    std::uint64_t decoded_bytes = std::uint64_t{1} << 30;  // one form's stream, decoded
    std::size_t saved_states = 1'000'000;  // deeper q nesting is counted, not stored
    std::uint64_t cached_bytes = std::uint64_t{64} << 20;  // decoded form content kept for repeated walks
};

// Past the saved-state limit a q is counted, so that its Q brings back nothing, or ignored, so that
// each Q brings back the last state stored.
enum class SavedPast { Counted, Ignored };

// Which operands of cm make the matrix: exactly six numbers, or as the page interpreter reads them,
// the first six numbers among them (names, strings, arrays and dictionaries passed over) with any
// missing as 0.
enum class MatrixOperands { Exactly, AsInterpreter };

struct WalkOptions {
    WalkLimits limits;
    MatrixOperands matrix_operands = MatrixOperands::Exactly;
    SavedPast saved_past = SavedPast::Counted;
    bool enter_forms = true;
};

// What a Do draws. Missing: the name has no Reference in the XObject resources.
struct XObject {
    enum class Kind { Missing, Image, Form, Other };
    Kind kind = Kind::Missing;
    cos::Bytes name;  // as the Do names it
    cos::ObjectId id;
    cos::ObjectRef object;  // loaded by number; a stream for Image and Form
    const cos::Stream* stream() const { return object ? object->as_stream() : nullptr; }
};

// A form's content as walked: read once per walk record while the cache has room.
struct FormContent {
    std::vector<Operation> operations;
    std::optional<cos::Dictionary> resources;  // none: the form uses the resources of the content drawing it
    Matrix matrix = kIdentity;                 // its /Matrix: six direct numbers, else the identity
};

// Shared by the walks of one task (the pages of a scan): forms met, operations walked, forms read.
struct WalkRecord {
    std::unordered_set<cos::ObjectId, cos::ObjectIdHash> forms_met;
    std::uint64_t operations = 0;
    std::unordered_map<cos::ObjectId, std::shared_ptr<const FormContent>, cos::ObjectIdHash> forms;
    std::uint64_t cached_bytes = 0;
};

// Where the walk stands when the processor is called.
struct WalkState {
    Matrix ctm = kIdentity;
    std::size_t depth = 0;  // 0 for the content handed in; a form drawn at depth n is walked at n + 1
    std::size_t stream = 0;  // of the streams walked as one content, the one holding the operation
    std::size_t index = 0;   // the operation's position in its stream
    // The open BMC and BDC operations of the content being walked, innermost last.
    std::vector<const Operation*> marks;
};

class Processor {
public:
    virtual ~Processor() = default;
    // Each operation, before the walk applies it: the matrix before cm, the marks before BDC or EMC.
    virtual void operation(const Operation&, const WalkState&) {}
    // After q stored the state, and after Q brought back the one stored: for the processor's own part of
    // the graphics state. Nesting past the saved-state limit calls neither.
    virtual void save(const WalkState&) {}
    virtual void restore(const WalkState&) {}
    // Each Do, after operation() and before a form is entered.
    virtual void xobject(const XObject&, const WalkState&) {}
    // A form about to be walked with `matrix` (its /Matrix times the current matrix); false skips it.
    virtual bool enter_form(const XObject&, const Matrix& /*matrix*/, const WalkState&) { return true; }
    virtual void leave_form(const XObject&, const WalkState&) {}
    // Each operation of content walked for rewriting, after the walk applied it (the matrix after cm,
    // a Do after xobject()): the processor may move it into content of its own. The marks then
    // point to what it left.
    virtual void rewrite(Operation&, const WalkState&) {}
};

class Walker {
public:
    Walker(const cos::Document& document, Processor& processor, WalkOptions options, WalkRecord& record)
        : document_(document), processor_(processor), options_(options), record_(record) {}
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    void walk(std::span<const Operation> operations, const cos::Dictionary& resources, const Matrix& matrix,
              std::size_t depth = 0);
    // Content the processor rewrites: rewrite() is called for each operation, and each counts
    // against the operations limit as it comes.
    void rewrite(std::span<Operation> operations, const cos::Dictionary& resources, const Matrix& matrix);

    // Content a processor rewrites on its own inside what it rewrites (a form drawn by Do, a
    // pattern's cell, a soft mask's group), one level deeper under the same limits: the stream
    // decoded, or nothing when it would be nested too deep, the operations are spent, the form
    // (`form`, for one drawn by Do) is being walked already, or it decodes past the decoded size.
    // Its content is rewritten through nested(), and end_form() follows each form begun.
    std::optional<std::vector<std::uint8_t>> begin_form(const cos::Stream& stream,
                                                        std::optional<cos::ObjectId> form = std::nullopt);
    void end_form(std::optional<cos::ObjectId> form = std::nullopt);
    // A walker for the content begin_form() gave, one level deeper, with this walk's record.
    Walker nested(Processor& processor) const {
        return Walker(document_, processor, options_, record_, entered_, depth_ + 1);
    }
    void walk(std::span<const std::uint8_t> content, const cos::Dictionary& resources, const Matrix& matrix,
              std::size_t depth = 0);
    // Streams walked as one content: the state carries from each into the next.
    void walk(std::span<const std::vector<Operation>> streams, const cos::Dictionary& resources, const Matrix& matrix,
              std::size_t depth = 0);

private:
    Walker(const cos::Document& document, Processor& processor, WalkOptions options, WalkRecord& record,
           std::vector<cos::ObjectId>* entered, std::size_t depth)
        : document_(document), processor_(processor), options_(options), record_(record), entered_(entered),
          depth_(depth) {}

    void run(std::span<const std::span<const Operation>> streams, const cos::Dictionary& resources,
             const Matrix& matrix, std::size_t depth, bool rewriting = false);
    void draw(const XObject& xobject, const cos::Dictionary& resources, WalkState& state);
    std::shared_ptr<const FormContent> form_content(const XObject& form);

    const cos::Document& document_;
    Processor& processor_;
    WalkOptions options_;
    WalkRecord& record_;
    std::vector<cos::ObjectId> own_entered_;
    std::vector<cos::ObjectId>* entered_ = &own_entered_;  // the forms being walked, outermost first
    std::size_t depth_ = 0;  // of the content rewrite() is given
};

// Walks once with a record of its own.
void walk(const cos::Document& document, std::span<const Operation> operations, const cos::Dictionary& resources,
          Processor& processor, const WalkOptions& options = {}, const Matrix& matrix = kIdentity);

// The matrix cm makes of its operands under the rule, else nothing.
std::optional<Matrix> cm_matrix(std::span<const cos::Object> operands, MatrixOperands rule);

// A form's /Matrix value, already resolved: six direct numbers, else nothing.
std::optional<Matrix> form_matrix(const cos::Object& value);

}  // namespace qw::content
