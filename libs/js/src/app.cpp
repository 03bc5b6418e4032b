// The app, console, display and color objects.
#include "host.hpp"

namespace qw::js {

namespace {

// Nothing is shown while the script runs: the text joins the alerts list, and the script at once
// gets 1 as its answer. The charge covers the text plus the string object that holds it, and comes
// before the list grows.
duk_ret_t alert(duk_context* ctx) {
    std::string text = named_arg_text(ctx, 0, "cMsg");
    charge(ctx, text.size() + sizeof(std::string));
    {
        WriteAccess state(ctx);
        state->alerts.push_back(std::move(text));
    }
    duk_push_int(ctx, 1);
    return 1;
}

// Carries no payload, so only the size of one Effect is charged. Returning 0 gives the script
// undefined.
duk_ret_t beep(duk_context* ctx) {
    charge(ctx, sizeof(Effect));
    WriteAccess state(ctx);
    state->effects.emplace_back(std::in_place_type<effect::Beep>);
    return 0;
}

// No question is put to anyone; the script gets null whatever it asks.
duk_ret_t response(duk_context* ctx) {
    duk_push_null(ctx);
    return 1;
}

// Only records the request, and the address is not checked here. The size is read before the
// string is moved into the effect. The method is registered with two arguments, but only the first
// is used.
duk_ret_t launch_url(duk_context* ctx) {
    std::string url = named_arg_text(ctx, 0, "cURL");
    charge(ctx, url.size() + sizeof(Effect));
    WriteAccess state(ctx);
    state->effects.push_back(effect::LaunchUrl{std::move(url)});
    return 0;
}

// Hands back a new empty object as the timer and schedules nothing, so the code passed to
// setTimeOut or setInterval does not run. That is why the matching clear functions can do nothing.
duk_ret_t new_timer(duk_context* ctx) {
    duk_push_object(ctx);
    return 1;
}

duk_ret_t nothing(duk_context*) { return 0; }

duk_ret_t println(duk_context* ctx) {
    std::string line = value_text(ctx, 0);
    charge(ctx, line.size() + sizeof(std::string));
    WriteAccess state(ctx);
    state->console_lines.push_back(std::move(line));
    return 0;
}

// Drops the lines gathered so far; lines printed afterwards are collected as usual.
duk_ret_t clear(duk_context* ctx) {
    WriteAccess state(ctx);
    state->console_lines.clear();
    return 0;
}

// Not writable, enumerable or configurable: a script can neither assign, delete nor redefine such
// a property, and for-in loops skip it.
constexpr duk_uint_t kConstant = DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_CLEAR_WEC;
// Unlike kConstant this stays configurable, so plain assignment does not replace the global, but
// deleting or redefining it is possible.
constexpr duk_uint_t kHostGlobal =
    DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_CLEAR_WRITABLE | DUK_DEFPROP_CLEAR_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE;

// The name and value must be pushed in this order; duk_def_prop pops both, so the stack ends as it
// began and obj stays a valid index.
void put_constant_string(duk_context* ctx, duk_idx_t obj, const char* name, const char* value) {
    duk_push_string(ctx, name);
    duk_push_string(ctx, value);
    duk_def_prop(ctx, obj, kConstant);
}

void put_constant_number(duk_context* ctx, duk_idx_t obj, const char* name, double value) {
    duk_push_string(ctx, name);
    duk_push_number(ctx, value);
    duk_def_prop(ctx, obj, kConstant);
}

// Starts a host global: pushes its name and a new object, returns the object's index.
duk_idx_t begin_global(duk_context* ctx, const char* name) {
    // The global object stays on the stack beneath the name and the new object until end_global
    // removes it.
    duk_push_global_object(ctx);
    duk_push_string(ctx, name);
    return duk_push_object(ctx);
}

// Expects the stack exactly as begin_global left it: global object, name, object. Anything pushed
// in between must be popped first, or -3 no longer points at the global object.
void end_global(duk_context* ctx) {
    duk_def_prop(ctx, -3, kHostGlobal);
    duk_pop(ctx);
}

}  // namespace

// The object is filled first and attached to the global object last, by end_global. Both timer
// setters share one function, as do both clear functions.
void install_app(duk_context* ctx) {
    duk_idx_t app = begin_global(ctx, "app");
    put_method(ctx, app, "alert", alert, 1);
    put_method(ctx, app, "beep", beep, 0);
    put_method(ctx, app, "response", response, 1);
    put_method(ctx, app, "launchURL", launch_url, 2);
    put_method(ctx, app, "setTimeOut", new_timer, 2);
    put_method(ctx, app, "setInterval", new_timer, 2);
    put_method(ctx, app, "clearTimeOut", nothing, 1);
    put_method(ctx, app, "clearInterval", nothing, 1);
    put_constant_string(ctx, app, "viewerType", "Exchange-Pro");
    put_constant_string(ctx, app, "viewerVariation", "Full");
    put_constant_number(ctx, app, "viewerVersion", 24);
    put_constant_number(ctx, app, "formsVersion", 24);
    put_constant_string(ctx, app, "platform", "UNIX");
    put_constant_string(ctx, app, "language", "ENU");
    end_global(ctx);
}

void install_util(duk_context* ctx) {
    duk_idx_t util = begin_global(ctx, "util");
    duk_push_string(ctx, "printf");
    // DUK_VARARGS lets printf take any number of arguments after its format, where the two methods
    // below have a fixed count.
    push_native(ctx, util_printf, DUK_VARARGS, 1);
    duk_def_prop(ctx, util, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_CLEAR_ENUMERABLE |
                                DUK_DEFPROP_SET_CONFIGURABLE);
    put_method(ctx, util, "printd", util_printd, 2);
    put_method(ctx, util, "printx", util_printx, 2);
    end_global(ctx);
}

// Builds three globals one after another, each closed by end_global before the next begins, so the
// stack is balanced between them.
void install_console_display_color(duk_context* ctx) {
    duk_idx_t console = begin_global(ctx, "console");
    put_method(ctx, console, "println", println, 1);
    put_method(ctx, console, "show", nothing, 0);
    put_method(ctx, console, "hide", nothing, 0);
    put_method(ctx, console, "clear", clear, 0);
    end_global(ctx);

    duk_idx_t display = begin_global(ctx, "display");
    // These numbers must match the ones HostField::display uses, since scripts compare and assign
    // them by name.
    put_constant_number(ctx, display, "visible", 0);
    put_constant_number(ctx, display, "hidden", 1);
    put_constant_number(ctx, display, "noPrint", 2);
    put_constant_number(ctx, display, "noView", 3);
    end_global(ctx);

    // One named colour: the space tag becomes element 0 of the script array and the components
    // follow it.
    struct Colour {
        const char* name;
        const char* space;
        std::initializer_list<double> components;
    };
    static const Colour kColours[] = {
        {"transparent", "T", {}},
        {"black", "G", {0}},
        {"white", "G", {1}},
        {"red", "RGB", {1, 0, 0}},
        {"green", "RGB", {0, 1, 0}},
        {"blue", "RGB", {0, 0, 1}},
        {"cyan", "CMYK", {1, 0, 0, 0}},
        {"magenta", "CMYK", {0, 1, 0, 0}},
        {"yellow", "CMYK", {0, 0, 1, 0}},
        {"dkGray", "G", {0.25}},
        {"gray", "G", {0.5}},
        {"ltGray", "G", {0.75}},
    };
    duk_idx_t color = begin_global(ctx, "color");
    for (const Colour& c : kColours) {
        duk_push_string(ctx, c.name);
        duk_idx_t array = duk_push_array(ctx);
        duk_push_string(ctx, c.space);
        duk_put_prop_index(ctx, array, 0);
        // Components start at index 1, after the tag: cyan becomes ["CMYK", 1, 0, 0, 0], and
        // transparent, having no components, is just ["T"].
        duk_uarridx_t i = 1;
        for (double v : c.components) {
            duk_push_number(ctx, v);
            duk_put_prop_index(ctx, array, i++);
        }
        // The array is on top with its name below, and both are popped here, ready for the next
        // colour. Unlike the constants above, these entries are writable, enumerable and
        // configurable.
        duk_def_prop(ctx, color, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WEC);
    }
    end_global(ctx);
}

}  // namespace qw::js
