// The interpreter's view of a file for the inspection report.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "quirewell/render/page.hpp"

namespace qw::render::detail {

struct PageBoxes {
    std::array<double, 4> media{};  // x0, y0, x1, y1
    std::array<double, 4> crop{};
    int quarter_turns = 0;
};

struct InterpreterView {
    enum class Status { Ok, Unreadable, PasswordRequired, WrongPassword, Encryption, PageTree };
    Status status = Status::Unreadable;
    std::string message;  // the interpreter's words; for Encryption the failure's name
    int version = 0;      // major * 10 + minor
    std::vector<PageBoxes> pages;
};

// May throw only what the C++ side allocates; MuPDF errors become a status.
InterpreterView open_for_inspection(const Bytes& bytes, const std::optional<std::string>& password);

}  // namespace qw::render::detail
