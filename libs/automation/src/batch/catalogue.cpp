// Catalogue entries: text recognition and actions over files.
#include "catalogue.hpp"

namespace qw::automation::tools::detail {

// The Shared parameter stays unnamed because no entry here offers its properties. Tool is filled
// by position, so the order of the values matters. Of the two closing flags, the first is true
// only for action_list and ocr_status, the entries that take no arguments and just report.
void add_batch_tools(std::vector<Tool>& out, const Shared&) {
    out.push_back({"action_list", R"T(List actions)T",
                   R"T(Action Wizard: the built-in actions (name, description, steps) and every step an action can use (id, label, whether it takes a text argument).)T",
                   "actions.wizard", object_schema(json::object(), {}),
                   true, false});
    // Only "paths" and "folder" are required, so the schema by itself accepts a call that gives
    // neither "action" nor "steps", or both.
    out.push_back({"action_run", R"T(Run an action)T",
                   R"T(Action Wizard: run a built-in action (action: its name) or a list of steps ([{step, arg}], ids from action_list) on each PDF in paths, writing the results into folder under the same names. Returns each file's step log and warnings, or error.)T",
                   "actions.wizard", object_schema(properties({
                {"action", text()},
                {"steps", schema(R"J({"type":"array","items":{"type":"object","properties":{"step":{"type":"string"},"arg":{"type":"string"}},"required":["step"]}})J")},
                {"paths", schema(R"J({"type":"array","items":{"type":"string"},"minItems":1})J")},
                {"folder", text()},
                {"full", schema(R"J({"type":"boolean","description":"Rewrite signed files in full, invalidating their signatures (default false: a signed file is updated after its signed bytes, or refused)."})J")}}), {"paths", "folder"}),
                   false, false});
    // The language list and the dpi bounds are literals that recognition_options applies again
    // from its own constants. A language added to the enum alone would still be refused there as
    // unsupported, and a dpi outside the engine's limits is clamped there, not refused.
    out.push_back({"ocr_recognize", R"T(Recognize text (OCR))T",
                   R"T(Scan & OCR ▸ Recognize text: render pages, read the words in them and add them as invisible text over the page image, so scanned pages become searchable and selectable (a searchable image; the image is not changed). Pages that already have text are skipped unless skip_text_pages is false. Returns each page's recognised text, word count or why it was skipped. Needs the OCR models (ocr_status). Undoable as one step.)T",
                   "ocr.recognize", object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to recognise (default: all))T")},
                {"dpi", schema(R"J({"type":"number","minimum":72,"maximum":600,"description":"Resolution pages are read at (default 300; a scanned page is read at most at its own resolution)."})J")},
                {"language", schema(R"J({"type":"string","enum":["en"],"description":"Document language (default en)."})J")},
                {"skip_text_pages", schema(R"J({"type":"boolean","description":"Leave pages that already contain text alone (default true)."})J")}}), {"doc"}),
                   false, false});
    // Offers no "skip_text_pages". The handler reads its options through the same
    // recognition_options as ocr_recognize, where an absent value means true, and the promise that
    // pages with text are left alone rests on that default.
    out.push_back({"ocr_recognize_files", R"T(Recognize text in multiple files)T",
                   R"T(Scan & OCR ▸ Recognize text ▸ In multiple files: read every page of each PDF in paths and write the searchable result into folder under the same name (pages that already have text are left alone). Returns, per file, the output path, word count and skipped pages, or the error.)T",
                   "ocr.recognize_batch", object_schema(properties({
                {"paths", schema(R"J({"type":"array","items":{"type":"string"},"minItems":1})J")},
                {"folder", text()},
                {"dpi", schema(R"J({"type":"number","minimum":72,"maximum":600})J")},
                {"language", schema(R"J({"type":"string","enum":["en"]})J")}}), {"paths", "folder"}),
                   false, false});
    // Carries the same feature key as ocr_recognize, while the tool for multiple files has a key
    // of its own. The empty schema matches ocr_status, which ignores its arguments.
    out.push_back({"ocr_status", R"T(OCR status)T",
                   R"T(Whether text recognition is available (its models are installed: run `scripts/install-deps` or set QUIREWELL_MODELS), where it looks for them, and the languages it reads.)T",
                   "ocr.recognize", object_schema(json::object(), {}),
                   true, false});
}

}  // namespace qw::automation::tools::detail
