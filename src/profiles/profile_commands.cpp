/*
 * Exposes shell detection to the bridge as a command that ignores its arguments and answers with
 * the detected profiles as JSON.
 */
#include "profiles/profile_commands.hpp"

#include "profiles/detected_profiles.hpp"

namespace orvane {

void register_profile_commands(bridge::Registry& registry) {
  registry.add("list_profiles", bridge::Runs::Task,
               [](const bridge::Args&, const bridge::CallContext&) -> bridge::Result {
                 return profiles::to_json(profiles::detected_profiles());
               });
}

}  // namespace orvane
