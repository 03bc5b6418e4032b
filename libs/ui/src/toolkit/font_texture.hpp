// The toolkit renderer's own font texture, which ours replaces.
#pragma once

namespace qw::ui {

// The toolkit's renderer makes its font texture from a four-channel copy of the atlas; ours
// replaces it, and the copy goes.
void drop_toolkit_font_texture();

// The renderer's device objects without that texture: a one-pixel stand-in goes up in its place,
// so the whole atlas is never copied to four channels.
void create_device_objects();

}  // namespace qw::ui
