#pragma once

namespace orvane::shell {

// The installed icon's name (packaging/orvane.svg under share/icons/hicolor).
inline constexpr char kProgramIconName[] = "orvane";

// Gives every top-level window of this process the program's icon: the icon name the desktop
// looks up, and the pixels themselves (16 to 128 px, built into the program), so the window
// carries its icon even where no icon theme has it. Call once GTK is initialised; later calls do
// nothing.
void use_program_icon();

}  // namespace orvane::shell
