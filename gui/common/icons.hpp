// The two small pictures of the definition list's add and remove buttons:
// complete GIF89a files of 16 x 16 pixels with a transparent background,
// held in the program and made into Tk images from memory.
#pragma once

#include <string>
#include <string_view>

namespace Icons {

// A red disc crossed by a white horizontal bar (221 bytes).
std::string_view remove_icon();
// A green disc with a white plus sign (229 bytes).
std::string_view add_icon();

// A new Tk photo image holding the GIF picture; returns the image's name.
// The image lives until deleted ("image delete").
std::string photo(std::string_view gif);

}  // namespace Icons
