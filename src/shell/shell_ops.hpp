#pragma once
// The shell facilities the page reaches through window.__ORVANE__.shell(op, args): the system
// browser, the clipboard, the native dialogs, the window itself and the web process's garbage. They
// live in a registry of their own and read their arguments like every command does.
#include <gdk/gdk.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/bridge/registry.hpp"
#include "lib/host/shell_facilities.hpp"

namespace orvane::shell {

class WebWindow;

// One shell facility call from one window: the window it acts on, the system facilities and the
// answer it owes the page.
class ShellCall final : public bridge::CallContext {
 public:
  using Answer = std::function<void(const bridge::Result&)>;

  // `window` and `system` may be null only where no facility body runs (argument errors).
  ShellCall(std::string label, WebWindow* window, ShellFacilities* system, Answer answer)
      : label_(std::move(label)), window_(window), system_(system), answer_(std::move(answer)) {}

  const std::string& window_label() const override { return label_; }
  bridge::ChannelPtr channel(const Json&) const override { return nullptr; }  // facilities take no channels

  WebWindow& window() const;
  ShellFacilities& system() const;

  // A facility that answers later (a dialog, the clipboard) or must answer before it finishes
  // (closing the window) takes the answer here; the dispatcher then leaves the call to it.
  Answer defer() const;

  // Used by the dispatcher.
  bool deferred() const { return deferred_; }
  void answer(const bridge::Result& result) const { answer_(result); }

 private:
  std::string label_;
  WebWindow* window_;
  ShellFacilities* system_;
  Answer answer_;
  mutable bool deferred_ = false;
};

// The window edge or corner a resize drag starts from, by the name the page gives it ("top",
// "bottom-right", ...); nothing for any other text.
std::optional<GdkWindowEdge> window_edge(std::string_view name);

// Registers every shell facility. Each touches the toolkit or the window, so all run inline on
// the UI thread.
void register_shell_ops(bridge::Registry& registry);

// Runs `op` with `args` and answers through `call`: the registry's unknown-command text for an
// op not registered, the argument error text for unreadable arguments. UI thread only.
void run_shell_op(const bridge::Registry& ops, std::string_view op, const Json& args, const ShellCall& call);

}  // namespace orvane::shell
