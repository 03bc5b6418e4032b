// Files the tool commands read and write: images for added items and buttons, form data and
// comments, merged spreadsheets and office documents.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/cos/object.hpp"
#include "quirewell/engine/office.hpp"
#include "core/app.hpp"

namespace qw::ui {

namespace content_ui {
void add_image_from_file(App& app);
void place_image(App& app, std::string file_name, cos::SharedBytes bytes);
void replace_image(App& app, std::uint64_t page, std::uint64_t index);
void set_button_image_from_file(App& app, const std::string& field);
}  // namespace content_ui

namespace forms_ui {
// A file chosen for merging: its name (the path's last component) and bytes.
struct DataFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};
void merge_data_files(App& app);
void save_merged_spreadsheet(App& app, std::span<const DataFile> files);
void export_data(App& app, bool comments, bool fields);
void import_data(App& app);
}  // namespace forms_ui

namespace export_ui {
void export_office(App& app, engine::OfficeFormat format);
}  // namespace export_ui

// The extension of a path's last component: after its last ".", a leading "." not counting.
std::string_view file_extension(std::string_view path);
// A document name without every trailing ".pdf", then every trailing ".PDF".
std::string base_document_name(std::string_view name);

}  // namespace qw::ui
