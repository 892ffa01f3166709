/*
 * Turns shell profiles into JSON, one object per profile, in list order.
 */
#include "profiles/shell_profile.hpp"

namespace orvane::profiles {

Json to_json(const ShellProfile& p) {
  // Created as an object so that a profile without variables still gives {}.
  Json env = Json::object();
  for (const auto& [key, value] : p.env) env[key] = value;
  return Json{{"id", p.id}, {"name", p.name}, {"command", p.command}, {"args", p.args}, {"env", env}, {"kind", p.kind}};
}

Json to_json(const std::vector<ShellProfile>& profiles) {
  Json list = Json::array();
  for (const auto& p : profiles) list.push_back(to_json(p));
  return list;
}

}  // namespace orvane::profiles
