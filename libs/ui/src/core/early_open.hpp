// A file of the command line as EarlyOpens read and opened it.
#pragma once

#include <expected>
#include <string>

#include "quirewell/engine/session.hpp"
#include "quirewell/ui/app_creator.hpp"

namespace qw::ui {

struct EarlyFile {
    std::string path;  // absolute_path of the given one
    std::string name;  // display_name of the path
    cos::SharedBytes bytes;
    // Read apart from the session with default settings; the session adopts it.
    std::expected<engine::OpenDocument, render::OpenError> document;
};

}  // namespace qw::ui
