// Upper-casing with the system's invariant locale, the same mapping whatever the user's language.
// The system maps one UTF-16 unit to one; the Latin and Armenian letters whose upper case is
// longer (ß to SS, the ligatures) are expanded here first, so that an id is upper-cased exactly
// as elsewhere. (Greek letters with a combining upper case keep the system's single-unit form.)
#include <windows.h>

#include <string>

#include "credentials/credential_store.hpp"
#include "lib/files/windows_text.hpp"
#include "lib/text/encoding.hpp"

namespace orvane::credentials {

namespace {

struct Expansion {
  wchar_t from;
  const wchar_t* to;
};

// The unconditional one-to-many upper-case mappings of Latin and Armenian letters.
constexpr Expansion kExpansions[] = {
    {L'\u00DF', L"SS"},           {L'\u0149', L"\u02BCN"},      {L'\u01F0', L"J\u030C"},
    {L'\u1E96', L"H\u0331"},      {L'\u1E97', L"T\u0308"},      {L'\u1E98', L"W\u030A"},
    {L'\u1E99', L"Y\u030A"},      {L'\u1E9A', L"A\u02BE"},      {L'\uFB00', L"FF"},
    {L'\uFB01', L"FI"},           {L'\uFB02', L"FL"},           {L'\uFB03', L"FFI"},
    {L'\uFB04', L"FFL"},          {L'\uFB05', L"ST"},           {L'\uFB06', L"ST"},
    {L'\u0587', L"\u0535\u0552"}, {L'\uFB13', L"\u0544\u0546"}, {L'\uFB14', L"\u0544\u0535"},
    {L'\uFB15', L"\u0544\u053B"}, {L'\uFB16', L"\u054E\u0546"}, {L'\uFB17', L"\u0544\u053D"},
};

std::wstring expand_special_cases(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    const Expansion* found = nullptr;
    for (const auto& e : kExpansions)
      if (e.from == c) found = &e;
    if (found)
      out += found->to;
    else
      out += c;
  }
  return out;
}

}  // namespace

std::string upper_case_id(std::string_view id) {
  if (id.empty()) return {};
  if (text::utf8_lossy(id) != id) return std::string(id);  // invalid UTF-8 stays as it is
  const std::wstring wide = expand_special_cases(windows::widen(id));
  const int size = static_cast<int>(wide.size());
  const int n =
      ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), size, nullptr, 0, nullptr, nullptr, 0);
  if (n <= 0) return std::string(id);
  std::wstring upper(static_cast<std::size_t>(n), L'\0');
  if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), size, upper.data(), n, nullptr, nullptr,
                      0) != n)
    return std::string(id);
  return windows::narrow(upper);
}

}  // namespace orvane::credentials
