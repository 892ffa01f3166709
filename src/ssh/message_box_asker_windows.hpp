#pragma once
#include "ssh/password_helper.hpp"

namespace orvane::ssh {

// Puts the client's yes/no questions (an unknown or changed host key) to the user in a Windows
// message box with Yes and No, in front of the terminal window; true only for Yes.
class MessageBoxAsker final : public YesNoAsker {
 public:
  bool ask_yes_no(std::string_view question, std::string_view caption) override;
};

}  // namespace orvane::ssh
