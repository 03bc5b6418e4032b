// The comments and field values of the structure report, read from the object model by the
// comment and form libraries: the same readers after opening, after a rebuild and after a light
// rewrite, so a report never depends on the edit history.
#pragma once

#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/forms/model.hpp"
#include "quirewell/render/inspect.hpp"

namespace qw::engine {

// Every comment of the model as the report lists them: by page, then from the top down. `pages`,
// when given, is the model's page list already walked.
std::vector<render::AnnotationInfo> listed_comments(const cos::Document& model,
                                                    const std::vector<render::ListedPage>* pages = nullptr);

// Each report row's value from the field of the same name ("Off" for an unset check box or radio
// button, several values joined by ", ").
void list_field_values(render::DocumentReport& report, const std::vector<forms::FormField>& fields);

}  // namespace qw::engine
