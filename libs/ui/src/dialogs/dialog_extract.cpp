// The Extract Pages dialog: how many pages, and the two options.
#include <imgui.h>

#include <fmt/format.h>

#include "dialogs/page_dialogs_common.hpp"
#include "dialogs/page_dialogs.hpp"

namespace qw::ui::dialogs {

std::string extract_count_line(std::size_t count) {
    return fmt::format("{} page{} selected.", count, count == 1 ? "" : "s");
}

void extract_body(App& app, DialogOutcome& out) {
    const DocView* tab = app.active_view();
    const std::size_t count = !tab || !app.session.find(tab->doc) ? 0
                              : tab->selected_pages.empty()      ? 1
                                                                 : tab->selected_pages.size();
    title("Extract pages");
    widgets::label(extract_count_line(count));
    widgets::check_box("Delete pages after extracting", app.page_dialogs.extract.delete_after);
    widgets::check_box("Extract pages as separate files", app.page_dialogs.extract.separate_files);
    ImGui::Dummy({0, 12});
    const auto clicked = detail::buttons_to_right({{"Extract", true}, {"Cancel"}});
    if (clicked == 0u) out.extract = count > 0;
    if (clicked) out.close = true;
}

}  // namespace qw::ui::dialogs
