/*
 * Declares the integration scripts as text constants, to be linked with their definitions.
 */
#pragma once
#include <string_view>

// The files of src/profiles/scripts, compiled in.
namespace orvane::profiles::embedded {
// A const at namespace scope is otherwise local to its source file, hence extern.
extern const std::string_view bash_integration_bash;
extern const std::string_view zshenv_zsh;
extern const std::string_view zprofile_zsh;
extern const std::string_view zshrc_zsh;
extern const std::string_view zsh_integration_zsh;
extern const std::string_view fish_integration_fish;
extern const std::string_view sh_integration_sh;
}  // namespace orvane::profiles::embedded
