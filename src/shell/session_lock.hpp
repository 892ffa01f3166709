#pragma once
// Whether the user's desktop session is locked (the screen locker is up), as the login manager
// says. Blocks for a moment on the system bus: call it off the UI thread.

namespace orvane::shell {

// False when there is no login manager to ask, or it does not answer in time.
bool desktop_session_locked();

}  // namespace orvane::shell
