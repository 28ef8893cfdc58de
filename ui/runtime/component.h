#pragma once
// A page, dialog or embedded component: its state as members, a render(Html&) and named
// handlers. Elements name their handler in attributes (see html.h); the client sends the
// handler's name back with the component's id, so handler names are stable and tests address
// them by name.
#include "ui/runtime/html.h"

#include <functional>
#include <map>
#include <string>

namespace vendrika::runtime {

class Session;

// What the user did: the element's data-arg, its current value (inputs), and for key events
// the key.
struct Event {
  std::string arg;
  std::string value;
  std::string key;
  bool checked = false;
};

class Component {
 public:
  explicit Component(Session& session) : session_(session) {}
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  virtual void render(Html& html) = 0;

  // Runs the named handler (or binding); false when the component has none of that name.
  bool dispatch(const std::string& handler, const Event& event);
  bool hasHandler(const std::string& handler) const { return handlers_.count(handler) > 0; }

  Session& session() const { return session_; }

 protected:
  void handle(std::string name, std::function<void(const Event&)> handler);
  // A bound input: the client sends every new value, which lands in `target`.
  void bindField(std::string name, std::string& target);
  void bindField(std::string name, std::function<void(const std::string&)> onValue);

 private:
  Session& session_;
  std::map<std::string, std::function<void(const Event&)>> handlers_;
};

// Handler name the client uses for a binding.
std::string bindingHandler(std::string_view name);

}  // namespace vendrika::runtime
