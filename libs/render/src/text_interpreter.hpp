// What the interpreter leaves out while it runs a page for its text: shadings and image objects
// draw no characters, and loading them (decoding a JPEG 2000 image, sampling a shading's function)
// cost time and memory that page text never used. Inline images are still read past.
#pragma once

namespace qw::render::detail {

// Between the two, the interpreter's runs on the calling thread skip shadings and image objects.
// Called outside fz_try: an error jump would pass over a destructor.
void begin_text_only_run();
void end_text_only_run();

}  // namespace qw::render::detail
