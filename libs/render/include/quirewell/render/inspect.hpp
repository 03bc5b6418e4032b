// The document inspection report and the defensive readers it is built from.
// The structure is read through the program's own object layer (cos); the pages, version and
// the decision whether a file opens at all come from the page interpreter.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/object.hpp"
#include "quirewell/cos/packed_names.hpp"
#include "quirewell/fonts/inventory.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/render/page.hpp"

namespace qw::render {

constexpr std::uint32_t kMaxDestinationDepth = 8;    // named destinations chained further give no page
constexpr std::uint32_t kMaxOutlineDepth = 32;       // bookmark trees have at most 33 levels
constexpr std::uint64_t kMaxOutlineSiblings = 100'000;  // one sibling chain yields at most 100 001 items
constexpr std::uint64_t kMaxAttachmentBytes = 1ull << 30;  // a decoded attachment never exceeds 1 GiB
// Above this, letter page labels fall back to decimal so a label stays short (Roman ones: pagetree).
constexpr std::uint64_t kMaxLetterLabel = 26 * 10;

// Below this many objects, starting and feeding a thread for each section cost more than the
// section (yquant's manual, 2,209 objects: 13.4 ms of processor time on 15 processors, 8.4 on one).
constexpr std::size_t kObjectsReadHere = 20000;

using Box = std::array<float, 4>;  // left, bottom, right, top
using VisitedIds = std::set<cos::ObjectId>;
// Named destinations by name, the first of equal names winning; only looked up. The names lie in
// one buffer and the entries in one list: a few thousand of them are let go at once.
class NamedDestinations {
public:
    // The names and values in the order met, taken as they are; looked up once indexed.
    explicit NamedDestinations(cos::PackedNames met = {}) : met_(std::move(met)) {}
    void index();
    // The value named, unresolved; none when none is.
    std::optional<cos::Object> find(std::string_view name) const;
    static constexpr std::size_t npos = cos::NameIndex::npos;
    // The entry named; npos when none is.
    std::size_t position(std::string_view name) const;
    // The page entry `i`'s value leads to, as `page_of(value)` gives it; a page found is kept for
    // the next call (no page is looked for again, so that a failed read is read again and reported).
    // Safe on several threads at once.
    template <class PageOf>
    std::optional<std::uint64_t> page_at(std::size_t i, const PageOf& page_of) const {
        if (const std::uint64_t known = pages_[i].load(std::memory_order_relaxed); known != kUnknown) return known;
        const cos::NameIndex::Entry& e = names_.entry(i);
        const cos::Object* other = names_.other_of(e);
        const std::optional<std::uint64_t> p = other ? page_of(*other) : page_of(cos::Object(e.reference));
        if (p) pages_[i].store(*p, std::memory_order_relaxed);
        return p;
    }
    bool empty() const { return pages_ ? names_.empty() : met_.entries().empty(); }
    std::size_t size() const { return pages_ ? names_.size() : met_.entries().size(); }

private:
    static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};  // no page index, each below 2^63

    cos::PackedNames met_;  // until indexed
    cos::NameIndex names_;  // once indexed
    std::unique_ptr<std::atomic<std::uint64_t>[]> pages_;  // each entry's page, once worked out
};

// ---- inspection context ----

struct InspectContext {
    const cos::Document* document = nullptr;  // borrowed; outlives the context
    std::vector<pagetree::PageNode> pages;    // the reader's page list, in page order
    std::vector<std::pair<cos::ObjectId, std::uint64_t>> page_index;  // (page id, index), sorted by id
    NamedDestinations named_destinations;  // first occurrence of a key wins

    // A reference in the page map, or a non-negative integer; nothing is resolved.
    std::optional<std::uint64_t> page_index_of(const cos::Object& object) const;
    // The first page whose /Annots lists any of the ids.
    std::optional<std::uint64_t> first_page_listing(const std::vector<cos::ObjectId>& ids) const;

private:
    // (annotation id, first page listing it), sorted by id; read from the pages on first use.
    mutable std::optional<std::vector<std::pair<cos::ObjectId, std::uint64_t>>> annotation_pages_;
};

InspectContext make_inspect_context(const cos::Document& document);
// Over pages already listed (for instance by a list_pages that reads only the entries the readers use).
InspectContext make_inspect_context(const cos::Document& document, std::vector<pagetree::PageNode> pages);

// ---- outline and form fields ----

struct OutlineItem {
    std::optional<std::uint64_t> page;
    std::string title;
    std::vector<OutlineItem> children;
    bool open = false;
};

enum class FieldKind : std::uint8_t {
    Text = 0,
    CheckBox = 1,
    RadioButton = 2,
    PushButton = 3,
    ComboBox = 4,
    ListBox = 5,
    Signature = 6,
    Other = 7,
};
// "Text", "CheckBox", "Radio", "PushButton", "Combo", "List", "Signature" or "Unknown".
std::string_view field_kind_name(FieldKind kind);

struct FormFieldRow {
    std::optional<std::uint64_t> page;
    std::string name;  // partial names joined with "."
    std::optional<std::string> value;
    std::optional<std::string> tooltip;
    std::optional<Box> rect;
    bool has_actions = false;
    FieldKind kind = FieldKind::Other;
    // With InspectOptions::form_values: whether the form model reads the field (it has a kind the
    // model knows), and the value text it lists for it.
    bool form_field = false;
    std::optional<std::string> form_value;
};

// ---- attachments ----

struct AttachmentSource {
    enum class Kind : std::uint8_t { EmbeddedFile = 0, Annotation = 1 };
    Kind kind = Kind::EmbeddedFile;
    std::string key;                 // EmbeddedFile: the name-tree key
    std::uint64_t page = 0;          // Annotation: 0-based page index
    std::uint64_t annotation = 0;    // Annotation: position in the page's /Annots

    static AttachmentSource embedded_file(std::string key) { return {Kind::EmbeddedFile, std::move(key), 0, 0}; }
    static AttachmentSource annotation_file(std::uint64_t page, std::uint64_t index) {
        return {Kind::Annotation, {}, page, index};
    }
    friend bool operator==(const AttachmentSource&, const AttachmentSource&) = default;
};

// `name` and `description` come from the file as they stand. Whoever saves the file under its name
// must first strip directory parts and control characters: this record is data, never a path.
struct AttachmentInfo {
    std::optional<std::uint64_t> size;  // present exactly when the file is embedded
    std::string name;
    std::optional<std::string> description;
    AttachmentSource source;
};

AttachmentInfo read_file_spec(const cos::Document& document, std::string display_name,
                              const cos::Object& specification, AttachmentSource source);

// "D:20240131235959+01'00'" -> "2024-01-31 23:59"; anything unparsable comes back unchanged.
std::string display_date(std::string_view text);

// The bytes of one listed attachment (only its source is used), or an error text.
std::expected<std::vector<std::uint8_t>, std::string> read_attachment(const Bytes& bytes,
                                                                      const std::optional<std::string>& password,
                                                                      const AttachmentInfo& attachment);

// ---- the report ----

struct PageInfo {
    std::string label;
    Box box{};                            // visible box before rotation, PDF units
    std::array<float, 2> size{};          // width and height as displayed
    std::uint16_t rotation = 0;
};

struct AnnotationInfo {
    std::string subtype;
    std::vector<std::array<float, 8>> quad_points;
    std::optional<std::string> author, contents, modified, name, in_reply_to, state, intent;
    std::optional<std::array<float, 3>> color;
    Box rect{};
    std::uint64_t page = 0;
    std::uint64_t index = 0;
    bool locked = false;
};

struct LinkTarget {
    enum class Kind : std::uint8_t { Page = 0, Uri = 1, Action = 2 };
    Kind kind = Kind::Page;
    std::uint64_t page = 0;  // Page
    std::string text;        // Uri: the URI; Action: the /S name
    std::string named;       // a Named action's /N name
};

struct LinkInfo {
    LinkTarget target;
    std::uint64_t page = 0;
    Box rect{};
};

// A link annotation that `links` leaves out, so that a list of every link can hold it where it
// stands: its target leads to no page of the document, or it has no rectangle or no readable
// action. `before` is the number of `links` entries ahead of it in walk order.
// 32 bytes: a join of 2,000 pages held 59,488 of them. Counts and page indexes fit 32 bits, as no
// file the report reads (2 GiB at most) holds 2^32 annotations.
struct UnlistedLink {
    Box rect{};
    std::uint32_t page = 0;
    std::uint32_t before = 0;
    const char* note = "";  // one of the report's fixed texts, which live as long as the program
};

struct LayerInfo {
    std::string name;
    std::uint32_t object_number = 0;
    std::uint16_t generation = 0;
    bool visible = true;
};

using FontEntry = fonts::FontEntry;

struct DocumentReport {
    std::string version;
    std::uint64_t file_size = 0;
    std::vector<PageInfo> pages;
    // The object of each page, when the object layer listed them: a render handle opened with this
    // list draws exactly these pages. Null when the interpreter's own reading gave the pages.
    PageObjects page_objects;
    std::optional<std::string> title, author, subject, keywords, creator, producer;
    bool encrypted = false;
    bool tagged = false;
    bool has_javascript = false;
    std::optional<bool> xfa;  // true: dynamic, false: static
    std::vector<OutlineItem> outline;
    std::vector<AnnotationInfo> annotations;
    std::vector<FormFieldRow> fields;
    std::vector<LinkInfo> links;
    std::vector<UnlistedLink> unlisted_links;
    std::vector<LayerInfo> layers;
    std::vector<FontEntry> fonts;
    std::vector<AttachmentInfo> attachments;
    std::vector<std::string> warnings;
};

// The largest file the page interpreter reads: it takes the whole file as one buffer with 32-bit
// offsets, so a larger one is refused before it reaches it.
inline constexpr std::uint64_t kMaxInterpretedFile = 0x7FFFFFFFu;

// "the file is too large to open: {} bytes, the most is 2147483647 (2 GiB)"
std::string too_large_text(std::uint64_t size);

struct OpenError {
    // Limit: a size limit was reached.
    enum class Kind : std::uint8_t { NotReadable = 0, PasswordRequired = 1, WrongPassword = 2, Other = 3, Limit = 4 };
    Kind kind = Kind::NotReadable;
    std::string text;  // NotReadable, Other and Limit

    friend bool operator==(const OpenError&, const OpenError&) = default;
};

std::string to_string(const OpenError& error);

// Reads more of each annotation while the report walks the pages' /Annots, so that a caller who
// needs the annotations too reads each page once. Pages may be walked on several threads at once,
// each page on one thread; a walk begun again (its reading ahead refused) calls `begin` again.
class AnnotationReader {
public:
    virtual ~AnnotationReader() = default;
    // Before a walk of `pages` pages; drops what an earlier walk read.
    virtual void begin(std::size_t pages) = 0;
    // Each /Annots element that resolves to a dictionary, whatever its subtype; `index` counts
    // every element of the page's array.
    virtual void read(const cos::Document& document, std::size_t page, std::size_t index,
                      const cos::Dictionary& annotation) = 0;
    // Whether `read` needs more of this annotation than the entries the report reads of it (its
    // /Subtype among them): then it is handed the whole dictionary.
    virtual bool reads_whole(const cos::Dictionary&) const { return true; }
    // Whether `read` needs to be handed a link (an annotation whose /Subtype is the name Link);
    // where not, the walk reads a link's few entries in place and calls read_link() for it instead.
    virtual bool reads_links_whole() const { return true; }
    virtual void read_link(std::size_t /*page*/, std::size_t /*index*/) {}
    // After the walk whose lists the report keeps, which covered every page.
    virtual void end() = 0;
};

struct InspectOptions {
    // A file whose page tree is empty gives a report without pages instead of an error
    // (the command line's info shows such a file).
    bool allow_no_pages = false;
    // List the fonts of every page; a caller that does not show them saves a walk of the resources.
    bool fonts = true;
    // Work out the pages that bookmarks and links lead to through named destinations; a caller
    // that only counts them saves the walk of the name tree. Without, such a bookmark has no page
    // and such a link is listed among those whose target leads nowhere.
    bool targets = true;
    // List the comments; a caller that reads them from its own object model leaves them out (links
    // and attached files are listed either way).
    bool comments = true;
    // List the links; a caller that counts them from its own object model leaves them out (the
    // report still notes a link's JavaScript action).
    bool links = true;
    // Read each bookmark's title and page; a caller that only counts the bookmarks gets the
    // outline's items without them.
    bool bookmark_entries = true;
    // Give each field row the value text the form model lists for it (FormFieldRow::form_value),
    // for a caller that shows the model's values instead of the report's.
    bool form_values = false;
    // Given each annotation the walk reads; only when the report is read over a loaded document,
    // whose annotations it then reads whole.
    AnnotationReader* annotations = nullptr;
    // A document of fewer objects has its sections read one after another on the caller's thread,
    // while the interpreter opens the file on its own; a larger one reads them on helper threads.
    std::size_t objects_read_here = kObjectsReadHere;
};

// The interpreter's open of inspect_document, started ahead on a thread of its own (while the
// caller loads the same bytes, say). inspect_document given the same bytes and password takes its
// result instead of opening them again; otherwise it is waited for and dropped.
class InspectionStart {
public:
    InspectionStart();
    InspectionStart(const Bytes& bytes, const std::optional<std::string>& password);
    InspectionStart(InspectionStart&&) noexcept;
    InspectionStart& operator=(InspectionStart&&) noexcept;
    ~InspectionStart();

    struct State;

private:
    std::unique_ptr<State> state_;
    friend std::unique_ptr<State> take_started(InspectionStart*, const Bytes&, const std::optional<std::string>&);
};

// Whether inspect_document over this loaded document may leave the interpreter's open out (a file
// read as it states itself, unencrypted): no InspectionStart is worth starting for it.
bool reports_without_interpreter(const cos::Document& document);

// Opens the bytes with the interpreter (pages, version) and the object layer (structure).
std::expected<DocumentReport, OpenError> inspect_document(const Bytes& bytes,
                                                          const std::optional<std::string>& password,
                                                          InspectOptions options = {});
// The same over the bytes already loaded as `document` (its structure read through a copy of it,
// not loaded again); the interpreter still opens them with `password`.
std::expected<DocumentReport, OpenError> inspect_document(const cos::Document& document,
                                                          const std::optional<std::string>& password,
                                                          InspectOptions options = {});
// Either, with the interpreter's open taken from `started` when it matches.
std::expected<DocumentReport, OpenError> inspect_document(const Bytes& bytes,
                                                          const std::optional<std::string>& password,
                                                          InspectOptions options, InspectionStart& started);
std::expected<DocumentReport, OpenError> inspect_document(const cos::Document& document,
                                                          const std::optional<std::string>& password,
                                                          InspectOptions options, InspectionStart& started);

// The structure sections of the report (fonts and comments as `options` say); only adds to it and
// never fails.
void inspect_structure(const InspectContext& context, DocumentReport& report, const InspectOptions& options = {});

}  // namespace qw::render
