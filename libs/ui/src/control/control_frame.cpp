// The remote-control step of each frame: parked answers, new requests and screenshots.
#include <imgui.h>

#include <cmath>

#include <fmt/format.h>

#include "quirewell/cos/base64.hpp"
#include "quirewell/engine/export.hpp"
#include "core/app.hpp"
#include "control/control.hpp"

namespace qw::ui::control {

namespace {

// Error text for both timeouts in `service`. `what` opens the sentence, so it has to read as its
// subject, such as "the screenshot".
std::string not_drawn(std::string_view what) {
    return fmt::format(
        "{} did not happen within {} s: the window is not being drawn (it may be hidden, minimized or covered); bring it "
        "to the front and retry",
        what, kFrameWaitSeconds);
}

// Turns a coordinate in points into a pixel edge within 0 to `limit`. At scale 1.5, 10.4 points
// give 15.6 and so 16; with a limit of 800, a product of 900 gives 800.
std::uint32_t edge(float points, float scale, std::uint32_t limit) {
    const double v = std::round(static_cast<double>(points) * static_cast<double>(scale));
    // Written as a negation so that NaN, for which `v > 0` is false, also becomes 0 and doesn't
    // reach the integer cast.
    if (!(v > 0)) return 0;
    return v >= limit ? limit : static_cast<std::uint32_t>(v);
}

}  // namespace

// `region` holds left, top, right and bottom in points; without one the whole image is used. At
// scale 2, {10, 20, 110, 70} covers pixels 20,40 up to 220,140, a crop of 200 by 100.
Answer screenshot_answer(const Screenshot& image, const std::optional<Region>& region, float scale) {
    std::uint32_t x0 = 0, y0 = 0, x1 = image.width, y1 = image.height;
    if (region) {
        x0 = edge((*region)[0], scale, image.width);
        y0 = edge((*region)[1], scale, image.height);
        x1 = edge((*region)[2], scale, image.width);
        y1 = edge((*region)[3], scale, image.height);
    }
    // Clamping pushes both edges of a region beyond the image onto the same border, so it shows up
    // here as empty, as does a region with swapped corners. Past this check `w` and `h` are at
    // least 1.
    if (x1 <= x0 || y1 <= y0) return std::unexpected(std::string("the region is outside the window"));
    const std::uint32_t w = x1 - x0, h = y1 - y0;
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    // The copy below trusts `width` and `height` for its offsets, so the buffer must hold that
    // many four-byte pixels first.
    if (image.rgba.size() < row * image.height) return std::unexpected(std::string("the window image is incomplete"));
    std::vector<std::uint8_t> crop(static_cast<std::size_t>(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        std::copy_n(image.rgba.data() + (y0 + y) * row + x0 * 4, static_cast<std::size_t>(w) * 4,
                    crop.data() + static_cast<std::size_t>(y) * w * 4);
    // The encoder undoes the premultiplication.
    auto png = engine::encode_png(w, h, crop);
    if (!png) return std::unexpected(engine::to_string(png.error()));
    return Json{{"height", h},
                {"pixels_per_point", std::isfinite(scale) ? Json(static_cast<double>(scale)) : Json(nullptr)},
                {"png_base64", cos::base64(*png)},
                {"width", w}};
}

// Settles or parks each reply exactly once. Parked replies are looked at before new requests are
// taken, so one parked in this call is first examined in a later call. `execute` can lead to a
// nested call with `Flow::Suspended`, which is why a running command's reply lives in `control`
// and not in a local.
void service(ControlState& control, App& app, Frame& frame, Flow flow) {
    const float scale = ImGui::GetCurrentContext() ? ImGui::GetIO().DisplayFramebufferScale.x : 1.0f;
    const double now = channel_clock();
    std::uint64_t frames = frames_seen(*control.shared);

    // A command's file dialog is open: its caller need not wait for the person to finish it.
    if (flow == Flow::Suspended && control.running_command) {
        // The exchange empties `running_command`, which tells the request loop below that this
        // reply is already spent.
        std::exchange(control.running_command, std::nullopt)
            ->set_value(Json{{"ran", control.running_command_id}, {"then", "opened a file dialog"}});
    }

    std::vector<WaitingReply> kept;
    for (WaitingReply& w : control.waiting) {
        if (w.kind == WaitingReply::Kind::Input) {
            // An entry parked after frame 10 with two frames ahead is due at 12. With
            // `done_anyway` the work has already happened, so a timeout still delivers the value
            // and not an error.
            if (frames >= w.due || (w.done_anyway && now - w.since > kFrameWaitSeconds)) {
                w.reply.set_value(std::move(w.value));
            } else if (now - w.since > kFrameWaitSeconds) {
                // The caller is about to be told that the input failed, so what is still queued
                // must not take effect once drawing resumes.
                control.shared->with([](Shared::Data& d) { d.pending.clear(); });
                w.reply.set_value(std::unexpected(not_drawn("handling the input")));
            } else {
                kept.push_back(std::move(w));
            }
            continue;
        }
        // The image comes back in some later frame and is matched by tag, since several
        // screenshots may be waiting at once.
        const Screenshot* image = nullptr;
        for (const Screenshot& s : frame.screenshots)
            if (s.tag == w.screenshot) {
                image = &s;
                break;
            }
        if (image)
            w.reply.set_value(screenshot_answer(*image, w.region, scale));
        else if (now - w.since > kFrameWaitSeconds)
            w.reply.set_value(std::unexpected(not_drawn("the screenshot")));
        else
            kept.push_back(std::move(w));
    }
    control.waiting = std::move(kept);

    while (std::optional<Request> request = control.requests->try_receive()) {
        // Under `Flow::Suspended` a command doesn't claim `running_command`; its reply stays with
        // the request and is answered from the outcome.
        const bool command = request->method == "ui.command" && flow == Flow::Normal;
        const bool changes = request->method == "ui.command" || request->method == "ui.open" || request->method == "ui.set";
        if (command) {
            // The reply has to be in `control` before `execute` runs, because a file dialog opened
            // in there is answered through it.
            control.running_command = std::move(request->reply);
            const Json* id = request->params.is_object() && request->params.contains("id") ? &request->params["id"] : nullptr;
            control.running_command_id = id && id->is_string() ? id->get<std::string>() : std::string();
        }
        Outcome outcome = execute(*control.shared, app, frame.context, request->method, request->params, flow);
        if (command) {
            if (!control.running_command) continue;  // answered when its file dialog opened
            // No dialog took the reply, so it goes back to the request and the command is answered
            // like the other methods.
            request->reply = std::move(*std::exchange(control.running_command, std::nullopt));
        }
        // The answer waits until `frames_ahead` more frames are out.
        auto answer_after = [&](Json value, std::uint64_t frames_ahead, bool done_anyway) {
            WaitingReply w;
            w.kind = WaitingReply::Kind::Input;
            w.reply = std::move(request->reply);
            w.value = std::move(value);
            // Read again instead of using `frames`, since frames may have gone out while `execute`
            // ran.
            w.due = frames_seen(*control.shared) + frames_ahead;
            w.done_anyway = done_anyway;
            w.since = now;
            control.waiting.push_back(std::move(w));
        };
        std::visit(
            [&](auto& what) {
                using T = std::decay_t<decltype(what)>;
                if constexpr (std::is_same_v<T, Outcome::Reply>) {
                    // A change is answered once a frame drawn after it is out, so that the caller's
                    // next inspect or click finds the widgets it brought.
                    if (changes && what.answer)
                        answer_after(std::move(*what.answer), 1, true);
                    else
                        request->reply.set_value(std::move(what.answer));
                } else if constexpr (std::is_same_v<T, Outcome::Error>) {
                    request->reply.set_value(std::unexpected(std::move(what.text)));
                } else if constexpr (std::is_same_v<T, Outcome::ReplyAfterInput>) {
                    // Here the answer depends on frames handling the input, so a timeout counts as
                    // a failure.
                    answer_after(std::move(what.value), what.frames, false);
                } else {
                    WaitingReply w;
                    w.kind = WaitingReply::Kind::Screenshot;
                    w.reply = std::move(request->reply);
                    // Each request takes a fresh tag, which keeps its image apart from those of
                    // other waiting screenshots.
                    w.screenshot = control.next_screenshot++;
                    w.region = what.region;
                    w.since = now;
                    frame.context.request_screenshot(w.screenshot);
                    control.waiting.push_back(std::move(w));
                }
            },
            outcome.what);
    }
    // Asks for another frame while replies are parked; an idle window might otherwise not draw,
    // and neither due counts nor timeouts would move on.
    if (!control.waiting.empty()) frame.context.request_repaint();
}

}  // namespace qw::ui::control
