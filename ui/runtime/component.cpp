/*
 * Keeps a component's named handlers and input bindings in one map, from which dispatch() runs
 * them. Bindings carry the "bind:" prefix, so a field and a handler may share a name; registering
 * a name again replaces the earlier entry.
 */
#include "ui/runtime/component.h"

namespace vendrika::runtime {

std::string bindingHandler(std::string_view name) { return "bind:" + std::string(name); }

bool Component::dispatch(const std::string& handler, const Event& event) {
  auto it = handlers_.find(handler);
  if (it == handlers_.end()) return false;
  // Copy: the handler may replace itself or destroy children while it runs.
  auto fn = it->second;
  fn(event);
  return true;
}

void Component::handle(std::string name, std::function<void(const Event&)> handler) {
  handlers_[std::move(name)] = std::move(handler);
}

// Holds a reference, so `target` must live as long as the binding.
void Component::bindField(std::string name, std::string& target) {
  handlers_[bindingHandler(name)] = [&target](const Event& e) { target = e.value; };
}

void Component::bindField(std::string name, std::function<void(const std::string&)> onValue) {
  handlers_[bindingHandler(name)] = [fn = std::move(onValue)](const Event& e) { fn(e.value); };
}

}  // namespace vendrika::runtime
