/*
 * Asks fontconfig for the monospace faces and turns their family names into a short, ordered list.
 * The query collects raw names from a configuration loaded for that one call, then hands them to
 * the tidying step, which works on plain strings and can be used without fontconfig.
 */
#include "lib/host_commands/monospace_fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "lib/text/encoding.hpp"
#include "lib/text/white_space.hpp"

namespace orvane::fonts {

namespace {

// Lowers ASCII letters only, so the bytes of multi-byte UTF-8 characters stay intact and the
// locale plays no part.
std::string folded(std::string_view name) {
  std::string out(name);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

}  // namespace

std::vector<std::string> tidy_family_names(const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  for (const auto& name : names) {
    if (!text::is_valid_utf8(name)) continue;
    std::string trimmed(text::trim_white_space(name));
    if (trimmed.empty() || trimmed.size() > kMaxFamilyBytes) continue;
    kept.push_back(std::move(trimmed));
  }
  std::sort(kept.begin(), kept.end(), [](const std::string& a, const std::string& b) {
    const std::string fa = folded(a), fb = folded(b);
    // Names that fold alike are ordered by their bytes. Identical names therefore end up side by
    // side, which std::unique relies on.
    return fa != fb ? fa < fb : a < b;
  });
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  // Cut last, so duplicates take up no places in the list.
  if (kept.size() > kMaxFamilies) kept.resize(kMaxFamilies);
  return kept;
}

std::vector<std::string> monospace_families() {
  std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcInitLoadConfigAndFonts(), FcConfigDestroy);
  if (!config) return {};
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
      FcObjectSetBuild(FC_FAMILY, FC_COLOR, static_cast<char*>(nullptr)), FcObjectSetDestroy);
  if (!pattern || !objects) return {};
  FcPatternAddInteger(pattern.get(), FC_SPACING, FC_MONO);
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> found(FcFontList(config.get(), pattern.get(), objects.get()),
                                                                FcFontSetDestroy);
  if (!found) return {};
  std::vector<std::string> names;
  // Ten times the kept number is plenty: faces of one family share its first name.
  const int limit = std::min(found->nfont, static_cast<int>(kMaxFamilies * 10));
  for (int i = 0; i < limit; ++i) {
    FcBool color = FcFalse;
    // A face that does not state its colour property is kept.
    if (FcPatternGetBool(found->fonts[i], FC_COLOR, 0, &color) == FcResultMatch && color) continue;
    FcChar8* family = nullptr;
    if (FcPatternGetString(found->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family) continue;
    std::string_view name(reinterpret_cast<const char*>(family));
    // One byte over the limit is enough for an overlong name to be dropped later instead of being
    // listed cut short.
    names.emplace_back(name.substr(0, kMaxFamilyBytes + 1));
  }
  return tidy_family_names(names);
}

}  // namespace orvane::fonts
