// The comments and field values of the structure report, read from the object model by the
// comment and form libraries: the same readers after opening, after a rebuild and after a light
// rewrite, so a report never depends on the edit history.
#pragma once

#include <optional>
#include <vector>

#include "quirewell/annot/annot.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/forms/model.hpp"
#include "quirewell/render/inspect.hpp"

namespace qw::engine {

// Every comment of the model as the report lists them: by page, then from the top down. `pages`,
// when given, is the model's page list already walked.
std::vector<render::AnnotationInfo> listed_comments(const cos::Document& model,
                                                    const std::vector<render::ListedPage>* pages = nullptr);
// The same from the comments already read, in the comment library's order.
std::vector<render::AnnotationInfo> listed_comments(std::vector<annot::Comment> comments);

// The comments and the counts of the model's annotations, read in the report's own walk of the
// pages' /Annots when the report is made over the model: one read of each annotation for the
// report, the comment list and the counts.
class ModelAnnotations final : public render::AnnotationReader {
public:
    void begin(std::size_t pages) override;
    void read(const cos::Document& document, std::size_t page, std::size_t index,
              const cos::Dictionary& annotation) override;
    bool reads_whole(const cos::Dictionary& annotation) const override { return annot::is_comment(annotation); }
    // A link is counted, nothing more.
    bool reads_links_whole() const override { return false; }
    void read_link(std::size_t page, std::size_t index) override;
    void end() override { complete_ = true; }

    struct Read {
        std::vector<annot::Comment> comments;  // in the comment library's order
        annot::AnnotationCounts counts;
    };
    // What a walk over every page read; none before one ended.
    std::optional<Read> take();

private:
    struct Page {
        std::vector<annot::Comment> comments;
        annot::AnnotationCounts counts;
    };
    std::vector<Page> pages_;  // each written by the one thread that walks the page
    bool complete_ = false;
};

// Each report row's value from the field of the same name ("Off" for an unset check box or radio
// button, several values joined by ", ").
void list_field_values(render::DocumentReport& report, const std::vector<forms::FormField>& fields);
// The same from the form model's values the report read with its rows, for rows read from the
// model as it stands (InspectOptions::form_values), without collecting the fields again.
void list_read_field_values(render::DocumentReport& report, const cos::Document& model);

}  // namespace qw::engine
