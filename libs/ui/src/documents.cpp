// Opening and closing documents in tabs, and the jumps between pages of a tab.
#include <algorithm>

#include "quirewell/ui/app.hpp"

namespace qw::ui {

void App::go_to_page(DocView& tab, std::uint64_t page) {
    const std::uint64_t target = tab.page_count == 0 ? 0 : std::min(page, tab.page_count - 1);
    if (target != tab.current_page) {
        if (tab.back_history.empty() || tab.back_history.back() != tab.current_page) {
            tab.back_history.push_back(tab.current_page);
            if (tab.back_history.size() > kMaxBackHistory) tab.back_history.erase(tab.back_history.begin());
        }
        tab.forward_history.clear();
    }
    tab.scroll_request = ScrollRequest{target, 0.0f};
    tab.current_page = target;
    tab.page_number_text = std::to_string(target + 1);
}

}  // namespace qw::ui
