/*
 * Signs a PDF by adding a signature dictionary with fixed-width placeholders, linking it from a
 * field, the page, the form and the catalog, and saving the result as an incremental update. The
 * saved bytes are then edited in place: first the real ByteRange numbers, then the hash and the
 * CMS signature as hex digits. That order matters, because the ByteRange text lies inside the
 * hashed bytes while the Contents value lies outside them. No edit after saving may change a
 * length, or the offsets already written to the file would be off. The small setters go through
 * patch, which turns document errors into this module's own.
 */
#include <algorithm>
#include <cstring>
#include <functional>

#include <fmt/format.h>

#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/dictionary.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/sign/cms.hpp"
#include "quirewell/sign/pdf.hpp"
#include "quirewell/cos/try.hpp"

namespace qw::sign::pdf {
namespace {

// Comes on top of the encoded sizes of the signer's certificate and chain, which sign_document
// adds up.
constexpr std::size_t kContentsReserve = 8192;  // room for the SignerInfo, attributes and DER overhead
// 4 + 128.
constexpr std::int64_t kWidgetFlags = 132;      // Print + Locked
constexpr std::int64_t kSigFlags = 3;           // SignaturesExist + AppendOnly
// Ten digits each, so the placeholder is "0 1111111111 2222222222 3333333333", 34 characters, and
// has room for three real numbers of up to ten digits.
constexpr std::int64_t kByteRangeNumbers[] = {1111111111, 2222222222, 3333333333};

Result<void> patch(cos::Document& document, cos::ObjectId id, const std::function<void(cos::Dictionary&)>& change) {
    auto updated = document.update_dictionary(id, change);
    if (!updated) return std::unexpected(Error(std::move(updated.error())));
    return {};
}

cos::Object text_string(std::string_view text) { return cos::Object::string(cos::encode_text_string(text)); }

// Only a P-384 key held in memory gets SHA-384. RSA, P-256 and external keys get SHA-256.
DigestAlgorithm digest_for(const PrivateKey& key) {
    return std::holds_alternative<EcP384Secret>(key.secret) ? DigestAlgorithm::Sha384 : DigestAlgorithm::Sha256;
}

// Forces the value into the DocMDP range: 0 becomes 1, and 7 becomes 3.
std::int64_t docmdp_level(std::uint8_t permissions) { return std::clamp<std::int64_t>(permissions, 1, 3); }

// Builds the signature value with contents_size zero bytes in /Contents. find_placeholders relies
// on the layout made here, so a change to one must be matched in the other.
cos::Dictionary signature_dictionary(const DigitalId& id, const SignRequest& request, std::size_t contents_size) {
    cos::Array byte_range{cos::Object(0)};
    for (std::int64_t n : kByteRangeNumbers) byte_range.emplace_back(n);
    // /ByteRange has to stay ahead of /Contents, and both ahead of the entries that carry text
    // from the request or certificate, since the later search takes the first match.
    cos::Dictionary dict{
        {"Type", cos::Object::name("Sig")},
        {"Filter", cos::Object::name("Adobe.PPKLite")},
        {"SubFilter", cos::Object::name("ETSI.CAdES.detached")},
        {"ByteRange", cos::Object(std::move(byte_range))},
        {"Contents", cos::Object::string(cos::Bytes(contents_size, '\0'), true)},
        {"M", cos::Object::string(request.signing_time)},
        {"Name", text_string(id.certificate.display_name())},
    };
    // A value that is missing or only white space leaves its key out altogether. Otherwise the
    // text is stored untrimmed.
    auto optional_text = [&](std::string_view key, const std::optional<std::string>& value) {
        if (value && !cos::trim_white_space(*value).empty()) dict.set(key, text_string(*value));
    };
    optional_text("Reason", request.reason);
    optional_text("Location", request.location);
    optional_text("ContactInfo", request.contact_info);
    dict.set("Prop_Build", cos::Object(cos::Dictionary{
                               {"App", cos::Object(cos::Dictionary{{"Name", cos::Object::name("Quirewell")}})}}));
    // A certifying signature also needs /Perms in the catalog, which sign_document adds once this
    // object has a number.
    if (request.certify) {
        cos::Dictionary params{{"Type", cos::Object::name("TransformParams")},
                               {"P", cos::Object(docmdp_level(request.permissions))},
                               {"V", cos::Object::name("1.2")}};
        cos::Dictionary reference{{"Type", cos::Object::name("SigRef")},
                                  {"TransformMethod", cos::Object::name("DocMDP")},
                                  {"TransformParams", cos::Object(std::move(params))}};
        dict.set("Reference", cos::Object(cos::Array{cos::Object(std::move(reference))}));
    }
    return dict;
}

// The full names of every field, of any type.
bool field_name_in_use(const cos::Document& document, std::string_view name) {
    // Names are compared exactly, so "Sig1" and "sig1" count as different fields.
    for (const forms::FormField& field : forms::collect_fields(document))
        if (field.name == name) return true;
    for (const SignatureField& field : signature_fields(document))
        if (field.name == name) return true;
    return false;
}

// A field counts as signed when its /V, followed through a reference, is a dictionary. An empty
// field, or a /V of another type, does not count.
bool already_signed(const cos::Document& document) {
    for (const SignatureField& field : signature_fields(document)) {
        const cos::Object* v = field.dict.get("V");
        if (v && document.lookup(*v)->dict()) return true;
    }
    return false;
}

// Adds the widget at the end of the page's annotations and keeps the ones already there. How it is
// stored depends on whether /Annots is a reference or sits directly in the page.
Result<void> append_to_page_annots(cos::Document& document, cos::ObjectId page, cos::ObjectId widget) {
    const cos::ObjectRef page_object = document.get(page.number);
    const cos::Dictionary* dict = page_object->dict();
    const cos::Object* annots = dict ? dict->get("Annots") : nullptr;
    std::vector<cos::Object> items;
    // With an indirect array only that array object is rewritten, and the page keeps its
    // reference. If the target is not an array, a new one holding just the widget takes its place.
    if (annots && annots->is_reference()) {
        const cos::ObjectId target = *annots->as_reference();
        const cos::ObjectRef array = document.get(target.number);
        cos::Array elements = array->is_array() ? *array->as_array() : cos::Array{};
        elements.emplace_back(widget);
        document.replace_object(target, cos::Object(std::move(elements)));
        return {};
    }
    // A missing /Annots, or one of another type, starts from an empty list.
    if (annots && annots->is_array()) items = *annots->as_array();
    items.emplace_back(widget);
    auto stored = forms::set_page_annots(document, page, std::move(items));
    if (!stored) return std::unexpected(Error::from_forms(stored.error()));
    return {};
}

// Appends the widget to the form's /Fields and marks the form as signed. The form is edited as a
// copy and stored where it came from: in its own object if it was a reference, otherwise in the
// catalog. With no form at all, a new one is made.
Result<void> add_to_acroform(cos::Document& document, cos::ObjectId catalog, cos::ObjectId widget) {
    const cos::ObjectRef catalog_object = document.get(catalog.number);
    const cos::Dictionary* catalog_dict = catalog_object->dict();
    const cos::Object* value = catalog_dict ? catalog_dict->get("AcroForm") : nullptr;
    std::optional<cos::ObjectId> form_id;
    cos::Dictionary form;
    cos::Object form_object;  // the stored object when indirect (a stream keeps its data)
    if (value && value->is_reference()) {
        form_id = *value->as_reference();
        form_object = *document.get(form_id->number);
        if (const cos::Dictionary* d = form_object.dict()) form = *d;
    } else if (value && value->is_dictionary()) {
        form = *value->as_dictionary();
    }
    cos::Array fields;
    if (const cos::Object* f = form.get("Fields")) {
        // /Fields may itself be a reference. Its entries are copied, and the longer list goes back
        // as a direct array.
        const cos::Resolved resolved = document.lookup(*f);
        if (const cos::Array* a = resolved->as_array()) fields = *a;
    }
    fields.emplace_back(widget);
    form.set("Fields", cos::Object(std::move(fields)));
    form.set("SigFlags", cos::Object(kSigFlags));
    if (form_id) {
        // Only the dictionary part is swapped, so whatever else the stored object holds survives.
        // An object without a dictionary is replaced whole.
        if (cos::Dictionary* d = form_object.dict())
            *d = std::move(form);
        else
            form_object = cos::Object(std::move(form));
        document.replace_object(*form_id, std::move(form_object));
        return {};
    }
    return set_catalog_acroform(document, catalog, std::move(form));
}

// A PDF rectangle may name any two opposite corners; this orders them as lower left, upper right.
// [200 50 100 80] becomes [100 50 200 80]. The caller must pass at least four numbers.
std::array<double, 4> normalised(const std::vector<double>& n) {
    return {std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]), std::max(n[1], n[3])};
}

// Used for both the placeholder and the real values, so that their spacing can't drift apart.
template <typename N>
std::string byte_range_text(N a, N b, N c) { return fmt::format("0 {} {} {}", a, b, c); }

}  // namespace

std::string byte_range_placeholder() {
    return byte_range_text(kByteRangeNumbers[0], kByteRangeNumbers[1], kByteRangeNumbers[2]);
}

Result<void> set_field_signature(cos::Document& document, cos::ObjectId field, cos::ObjectId signature) {
    return patch(document, field, [&](cos::Dictionary& d) { d.set("V", cos::Object(cos::ObjectId{signature.number, 0})); });
}

Result<void> set_catalog_acroform(cos::Document& document, cos::ObjectId catalog, cos::Dictionary acroform) {
    return patch(document, catalog, [&](cos::Dictionary& d) { d.set("AcroForm", cos::Object(std::move(acroform))); });
}

// For a form that is an object of its own; set_catalog_sig_flags covers a form stored inside the
// catalog.
Result<void> set_sig_flags(cos::Document& document, cos::ObjectId id) {
    return patch(document, id, [](cos::Dictionary& d) { d.set("SigFlags", cos::Object(kSigFlags)); });
}

// Does nothing when /AcroForm is absent or a reference, so it can be called without knowing how
// the form is stored.
Result<void> set_catalog_sig_flags(cos::Document& document, cos::ObjectId catalog) {
    return patch(document, catalog, [](cos::Dictionary& d) {
        if (cos::Object* form = d.get_mut("AcroForm"))
            if (cos::Dictionary* fd = form->as_dictionary()) fd->set("SigFlags", cos::Object(kSigFlags));
    });
}

Result<void> set_widget_appearance(cos::Document& document, cos::ObjectId widget, cos::Dictionary appearance) {
    return patch(document, widget, [&](cos::Dictionary& d) { d.set("AP", cos::Object(std::move(appearance))); });
}

// Finds the byte offsets of both placeholders inside one signature object. Searching from
// object_at keeps out matches in earlier revisions, and contents_size must be the value given to
// signature_dictionary.
Result<Placeholders> find_placeholders(BytesView bytes, std::uint64_t object_at, std::size_t contents_size) {
    // The signature object as written: its header at object_at, its end at the first "endobj".
    const std::uint8_t* begin = bytes.data();
    const std::uint8_t* end = begin + bytes.size();
    auto find = [&](const std::uint8_t* from, const std::uint8_t* to, std::string_view text) {
        return std::search(from, to, text.begin(), text.end());
    };
    // Checked before the offset is turned into a pointer, which would otherwise point past the
    // buffer.
    if (object_at >= bytes.size()) return std::unexpected(Error::internal("signature object not found"));
    const std::uint8_t* object = begin + object_at;
    // An object header such as "12 0 obj" is short, so a miss within 32 bytes means the offset
    // does not lead to an object.
    const std::uint8_t* header_end = find(object, std::min(end, object + 32), "obj");
    if (header_end == std::min(end, object + 32)) return std::unexpected(Error::internal("signature object not found"));
    // Its own entries come first and in this order: /ByteRange before /Contents, both before any text entry.
    const std::uint8_t* key = find(header_end, end, "/ByteRange");
    // Bounds the searches below, so a match in a later object is not taken for this one.
    const std::uint8_t* tail = find(header_end, end, std::string_view("endobj"));
    if (tail == end) return std::unexpected(Error::internal("unterminated signature object"));
    const std::string byte_range = byte_range_placeholder();
    // find returns the end of its range when nothing matches, so tail stands for "not found" here
    // and below.
    const std::uint8_t* at = key < tail ? find(key, tail, byte_range) : tail;
    if (at == tail) return std::unexpected(Error::internal("ByteRange placeholder not found"));
    const std::string contents = "<" + std::string(2 * contents_size, '0') + ">";
    // Starts from the ByteRange match, so a /Contents written before it would not be found.
    const std::uint8_t* hit = find(at, tail, contents);
    if (hit == tail) return std::unexpected(Error::internal("Contents placeholder not found"));
    Placeholders p;
    p.byte_range_at = static_cast<std::uint64_t>(at - begin);
    p.contents_start = static_cast<std::uint64_t>(hit - begin);
    // Two hex digits per byte plus the angle brackets. With contents_size 10000 and a start of
    // 5000, the end is 25002, one past the ">".
    p.contents_end = p.contents_start + 2 * contents_size + 2;
    return p;
}

// Returns the complete signed file. The steps build on each other: the signature object comes
// first because the field and catalog refer to its number, and offsets exist only after saving.
Result<Bytes> sign_document(const cos::Document& document, const DigitalId& id, const SignRequest& request) {
    if (document.is_encrypted()) return std::unexpected(Error::unsupported("signing encrypted documents"));
    // All edits go to the clone, so the caller's document stays as it was, also when a later step
    // fails.
    cos::Document doc = document.clone();
    const cos::Object* root = doc.trailer().get("Root");
    if (!root || !root->is_reference()) return std::unexpected(Error::damaged("the document has no catalog"));
    const cos::ObjectId catalog = *root->as_reference();

    const DigestAlgorithm algorithm = digest_for(id.key);
    // Fixed before the CMS exists, because the gap in the file has to be laid out first. The
    // certificates are counted since they are passed to the CMS builder.
    std::size_t contents_size = id.certificate.encoding.size() + kContentsReserve;
    for (const Certificate& c : id.chain) contents_size += c.encoding.size();

    if (request.certify && already_signed(doc))
        return std::unexpected(Error::already_signed("a document that is already signed can't be certified"));

    const cos::ObjectId signature = doc.add_object(cos::Object(signature_dictionary(id, request, contents_size)));
    if (request.certify) {
        QW_TRY_VOID(patch(doc, catalog, [&](cos::Dictionary& d) {
            d.set("Perms", cos::Object(cos::Dictionary{{"DocMDP", cos::Object(cos::ObjectId{signature.number, 0})}}));
        }));
    }

    auto pages = pagetree::page_ids(doc);
    if (!pages) return std::unexpected(Error::damaged("the document has no page tree"));

    std::array<double, 4> rect{0, 0, 0, 0};
    cos::ObjectId target;
    // Without a field name a new field is created on the requested page; with one, an existing
    // empty field is filled.
    if (!request.field_name) {
        // The page index counts from zero and the message from one: index 4 in a four-page file
        // reports page 5.
        if (request.page >= pages->size())
            return std::unexpected(Error::not_found(fmt::format("page {} does not exist", std::uint64_t{request.page} + 1)));
        std::string name;
        if (request.new_field_name) {
            name = *request.new_field_name;
            if (field_name_in_use(doc, name))
                return std::unexpected(Error::invalid_value(fmt::format("there is already a field named {}", name)));
        } else {
            std::set<std::string> names;
            for (const SignatureField& f : signature_fields(doc)) names.insert(f.name);
            name = unique_field_name(names);
        }
        // Without a rectangle the widget keeps zero width and height and shows nothing on the
        // page.
        if (request.rect) rect = *request.rect;
        const cos::ObjectId page = (*pages)[request.page];
        // Field and widget share one dictionary: /FT, /T and /V belong to the field, /Subtype,
        // /Rect, /P and /F to the annotation. The same id therefore goes into both the page and
        // the form.
        cos::Dictionary widget{
            {"Type", cos::Object::name("Annot")},
            {"Subtype", cos::Object::name("Widget")},
            {"FT", cos::Object::name("Sig")},
            {"T", text_string(name)},
            {"V", cos::Object(cos::ObjectId{signature.number, 0})},
            {"Rect", cos::Object(cos::Array{cos::Object(rect[0]), cos::Object(rect[1]), cos::Object(rect[2]),
                                            cos::Object(rect[3])})},
            {"P", cos::Object(page)},
            {"F", cos::Object(kWidgetFlags)},
        };
        target = doc.add_object(cos::Object(std::move(widget)));
        QW_TRY_VOID(append_to_page_annots(doc, page, target));
        QW_TRY_VOID(add_to_acroform(doc, catalog, target));
    } else {
        QW_TRY(field, find_signature_field(doc, *request.field_name));
        // The presence of /V is enough to refuse, so an existing value is not overwritten.
        if (field.dict.contains_key("V"))
            return std::unexpected(Error::already_signed(fmt::format("the field {} is already signed", field.name)));
        if (!field.id) return std::unexpected(Error::damaged("the field is not an indirect object"));
        QW_TRY_VOID(set_field_signature(doc, *field.id, signature));
        if (field.widgets.empty()) return std::unexpected(Error::not_found("the field has no widget"));
        const SignatureWidget& first = field.widgets.front();
        // If /Rect can't be read as four numbers, the appearance is built for the empty rectangle.
        if (auto n = resolve_numbers(doc, first.dict, "Rect"); n && n->size() == 4) rect = normalised(*n);
        // A widget without an id of its own is reached through the field's object.
        target = first.id ? *first.id : *field.id;
        // This call handles a form inside the catalog, and the lookup after it a form in its own
        // object; at most one of them has something to change.
        QW_TRY_VOID(set_catalog_sig_flags(doc, catalog));
        const cos::ObjectRef catalog_object = doc.get(catalog.number);
        if (const cos::Dictionary* cd = catalog_object->dict())
            if (auto form = cd->get_reference("AcroForm")) QW_TRY_VOID(set_sig_flags(doc, *form));
    }

    const cos::Object appearance = signature_appearance(rect, id.certificate.display_name(), id.certificate, request);
    const cos::ObjectId a = doc.add_object(appearance);
    QW_TRY_VOID(set_widget_appearance(doc, target, cos::Dictionary{{"N", cos::Object(cos::ObjectId{a.number, 0})}}));

    cos::WriteOptions options;
    if (!request.signing_time.empty()) options.mod_date = request.signing_time;
    options.id_seed = cos::kFileIdSeed;
    // The signature object must appear as plain text in the file, since its placeholders are found
    // by searching the bytes. Inside a compressed object stream they could not be found or
    // overwritten.
    options.object_streams = false;
    auto saved = doc.save_incremental(options);
    if (!saved) return std::unexpected(Error(saved.error()));
    Bytes bytes = saved->joined();

    const auto written = saved->written_at.find(signature.number);
    if (written == saved->written_at.end()) return std::unexpected(Error::internal("signature object not found"));
    QW_TRY(at, find_placeholders(bytes, written->second, contents_size));
    const std::string placeholder = byte_range_placeholder();
    // The two signed ranges are everything before the "<" and everything after the ">". In a file
    // of 30000 bytes with Contents at 5000 to 25002, this gives "0 5000 25002 4998".
    std::string real = byte_range_text(at.contents_start, at.contents_end, bytes.size() - at.contents_end);
    if (real.size() > placeholder.size()) return std::unexpected(Error::limit("the document is too large to sign"));
    // Spaces fill the rest up to the placeholder's 34 characters; extra white space inside a PDF
    // array has no meaning.
    real.resize(placeholder.size(), ' ');
    std::memcpy(bytes.data() + at.byte_range_at, real.data(), real.size());

    const BytesView all(bytes);
    // Must come after the ByteRange is written, because those bytes are part of the first range.
    const Bytes message_digest =
        digest(algorithm, {all.first(at.contents_start), all.subspan(at.contents_end)});
    QW_TRY(cms, cms::build_signed_data(id.key, id.certificate, id.chain, algorithm, message_digest));
    // Without this check the hex digits would run over the closing ">" and into the bytes already
    // hashed.
    if (cms.size() > contents_size) return std::unexpected(Error::limit("the signature does not fit its placeholder"));
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Skips the "<". Digits that are not needed stay "0": a CMS of 6000 bytes in a space of 10000
    // leaves 8000 of them as padding.
    std::uint8_t* out = bytes.data() + at.contents_start + 1;
    for (std::uint8_t b : cms) {
        *out++ = static_cast<std::uint8_t>(kHex[b >> 4]);
        *out++ = static_cast<std::uint8_t>(kHex[b & 15]);
    }
    return bytes;
}

}  // namespace qw::sign::pdf
