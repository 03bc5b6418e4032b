// The form tool's records: the forms part of the application record and its dialogs' values.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qw::ui {

namespace prepare {
struct FieldPropsState;
}

// The Duplicate Field dialog: the field, all pages (1) or the range, its pages from 1.
struct DuplicateFieldValues {
    std::string field;
    std::uint8_t all_pages = 1;
    std::uint64_t first = 1, last = 1;
};

// The form tool and the field dialogs.
struct FormsState {
    bool form_preview = false;  // the form tool's "Preview" / "Edit fields" switch
    std::shared_ptr<prepare::FieldPropsState> field_props;  // the field properties dialog's
    std::optional<DuplicateFieldValues> duplicate_field;     // the Duplicate Field dialog's
};

}  // namespace qw::ui
