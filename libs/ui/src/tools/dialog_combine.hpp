// The Combine files dialog: the list of files, their page selections and their order, and the
// combine it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/files_state.hpp"
#include "dialogs/dialog_kit.hpp"

namespace qw::ui {
struct App;
}

namespace qw::ui::combine_ui {

using CombineFile = CombineEntry;

struct RowAction {
    enum class Kind : std::uint8_t { MoveUp, MoveDown, Remove };
    Kind kind = Kind::Remove;
    std::size_t index = 0;
};
// Applies a row action to the list; one out of range does nothing.
void apply_row_action(std::vector<CombineFile>& files, const RowAction& action);
// "{} page{}"
std::string page_count_text(std::uint64_t pages);
void combine_body(App& app, dialogs::DialogOutcome& out);
// Combines the Combine list (emptied) into a new tab.
void run_combine(App& app);

}  // namespace qw::ui::combine_ui
