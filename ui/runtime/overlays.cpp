/*
 * Keeps a session's alerts, toasts and loading indicators in three lists and renders them. Client
 * events reach the handlers registered in the constructor, which act on the lists; adding or
 * removing an overlay asks the session for a new render. Only the last alert is drawn and takes
 * input, and when it closes the one before it shows again. What the user enters is stored with the
 * alert, so it outlasts a render and can be passed to the callbacks. Those callbacks may present
 * or dismiss overlays themselves, so an alert is found again by its id after a button handler has
 * run.
 */
#include "ui/runtime/overlays.h"

#include "ui/runtime/session.h"

#include <algorithm>

namespace vendrika::runtime {

namespace {
// Choices are answered by value in radio or checked, the other inputs by name in values.
bool isChoice(const AlertInput& input) { return input.type == "radio" || input.type == "checkbox"; }

// Gives the list's end when the id is not there. One counter numbers all three lists, so a toast's
// id never finds an alert.
template <typename List>
auto findId(List& list, int id) {
  return std::find_if(list.begin(), list.end(), [id](const auto& o) { return o.id == id; });
}

// Alerts that say the same and offer the same buttons are one alert to the user.
bool sameAlert(const AlertOptions& a, const AlertOptions& b) {
  // Callbacks cannot be compared and inputs are compared by number alone, so on a match the alert
  // already open keeps its own handlers and fields.
  if (a.header != b.header || a.subHeader != b.subHeader || a.message != b.message ||
      a.buttons.size() != b.buttons.size() || a.inputs.size() != b.inputs.size())
    return false;
  for (std::size_t i = 0; i < a.buttons.size(); ++i) {
    if (a.buttons[i].text != b.buttons[i].text) return false;
  }
  return true;
}
}  // namespace

Overlays::Overlays(Session& session, Clock& clock) : Component(session), clock_(clock) {
  handle("alertButton", [this](const Event& e) {
    if (!e.arg.empty()) pressAlertButton(static_cast<std::size_t>(std::stoul(e.arg)));
  });
  handle("alertBackdrop", [this](const Event&) { tapBackdrop(); });
  handle("alertInput", [this](const Event& e) { typeIntoAlert(e.arg, e.value); });
  handle("alertRadio", [this](const Event& e) {
    if (!alerts_.empty()) alerts_.back().entered.radio = e.arg;
  });
  handle("alertCheck", [this](const Event& e) {
    if (alerts_.empty()) return;
    auto& checked = alerts_.back().entered.checked;
    // Removing the value first keeps it in the list at most once: with a and b checked, a repeated
    // tick of a gives b, a, and clearing a leaves b.
    checked.erase(std::remove(checked.begin(), checked.end(), e.arg), checked.end());
    if (e.checked) checked.push_back(e.arg);
  });
  handle("dismissToast", [this](const Event& e) {
    if (!e.arg.empty()) dismissToast(std::stoi(e.arg));
  });
}

int Overlays::presentAlert(AlertOptions options) {
  // However often a page (or a repeated message) asks, an open alert is not stacked again, and
  // a session holds a bounded number of them.
  for (const auto& open : alerts_) {
    // The caller gets the id of the open alert, so dismissing by it closes that one.
    if (sameAlert(open.options, options)) return open.id;
  }
  // A full list refuses the new alert, whereas toasts and loadings drop their oldest to make room.
  if (alerts_.size() >= kMaxOverlays) return kNoOverlay;
  ShownAlert alert{nextId_++, std::move(options), {}};
  // The answers start from the inputs' defaults, so an alert closed untouched still reports them.
  // If several radios are marked checked, the last one wins.
  for (const auto& input : alert.options.inputs) {
    if (input.type == "radio") {
      if (input.checked) alert.entered.radio = input.value;
    } else if (input.type == "checkbox") {
      if (input.checked) alert.entered.checked.push_back(input.value);
    } else {
      alert.entered.values[input.name] = input.value;
    }
  }
  alerts_.push_back(std::move(alert));
  session().invalidate();
  return alerts_.back().id;
}

int Overlays::presentToast(ToastOptions options) {
  int id = nextId_++;
  Timer timer;
  // The timer holds the id and not a position, because positions shift as other toasts go. With a
  // duration of zero or less the toast stays until it is dismissed or pushed out.
  if (options.duration > 0) timer = session().setTimeout(options.duration, [this, id] { dismissToast(id); });
  // Room is made before adding, so the list does not grow past kMaxOverlays; the oldest toast is
  // at the front.
  if (toasts_.size() >= kMaxOverlays) toasts_.erase(toasts_.begin());
  toasts_.push_back({id, std::move(options), std::move(timer)});
  session().invalidate();
  return id;
}

int Overlays::presentLoading(LoadingOptions options) {
  int id = nextId_++;
  Timer timer;
  if (options.duration > 0) timer = session().setTimeout(options.duration, [this, id] { dismissLoading(id); });
  if (loadings_.size() >= kMaxOverlays) loadings_.erase(loadings_.begin());
  loadings_.push_back({id, std::move(options), std::move(timer)});
  session().invalidate();
  return id;
}

void Overlays::dismissAlert(int id, const std::string& role) {
  auto it = findId(alerts_, id);
  // An id that is no longer listed is ignored, so dismissing an alert twice runs its onDismiss
  // once.
  if (it != alerts_.end()) close(static_cast<std::size_t>(it - alerts_.begin()), role);
}

void Overlays::dismissToast(int id) {
  auto it = findId(toasts_, id);
  if (it == toasts_.end()) return;
  toasts_.erase(it);
  session().invalidate();
}

void Overlays::dismissLoading(int id) {
  auto it = findId(loadings_, id);
  if (it == loadings_.end()) return;
  loadings_.erase(it);
  session().invalidate();
}

void Overlays::dismissAll(const std::string& alertRole) {
  // Toasts and loadings have no callback to run and can simply be cleared; alerts go through
  // dismissAlert one at a time so that each onDismiss gets the role.
  toasts_.clear();
  loadings_.clear();
  session().invalidate();
  // A copy: what an alert's onDismiss presents comes after, and stays.
  for (const auto& shown : std::vector(alerts_)) dismissAlert(shown.id, alertRole);
}

void Overlays::typeIntoAlert(const std::string& inputName, const std::string& value) {
  if (alerts_.empty()) return;
  auto& alert = alerts_.back();
  for (const auto& input : alert.options.inputs) {
    // Only a text input this alert really has is accepted. With a maxLength of 4, "123456" is
    // stored as "1234"; a maxLength of 0 sets no limit.
    if (input.name != inputName || isChoice(input)) continue;
    // The client enforces maxlength too; a longer value can only come from a forged message.
    alert.entered.values[inputName] =
        input.maxLength > 0 && value.size() > static_cast<std::size_t>(input.maxLength)
            ? value.substr(0, input.maxLength)
            : value;
    // The message under the input belonged to the value just replaced.
    alert.entered.errors.erase(inputName);
    return;
  }
}

void Overlays::pressAlertButton(std::size_t index) {
  if (alerts_.empty()) return;
  // Remembered because the handler may add or remove alerts, after which the last one need not be
  // this one.
  const int id = alerts_.back().id;
  if (index >= alerts_.back().options.buttons.size()) return;
  // The handler may present further overlays, which can move this alert in the vector.
  AlertButton button = alerts_.back().options.buttons[index];
  // The handler works on a copy of the answers, cleared of old errors, so that only what it
  // reports for this press is shown.
  AlertResponse response = alerts_.back().entered;
  response.errors.clear();
  // A button without a handler closes the alert.
  bool close = true;
  const AlertOptions& options = alerts_.back().options;
  // An alert tied to an owner that no longer exists skips its handler, which may refer to that
  // owner, and just closes. The options reference must not be used once the handler has run, as
  // the vector may have changed.
  const bool ownerGone = options.owned && !options.owner.lock();
  if (button.handler && !ownerGone) close = button.handler(response);
  auto it = findId(alerts_, id);
  if (it == alerts_.end()) return;  // the handler dismissed it itself
  // A handler returning false keeps the alert open. Only its errors are taken over; other changes
  // it made to the response are dropped.
  if (!close) {
    it->entered.errors = response.errors;
    session().invalidate();
    return;
  }
  // On closing, the whole response is stored, so onDismiss sees what the handler changed in it.
  it->entered = response;
  this->close(static_cast<std::size_t>(it - alerts_.begin()), button.role);
}

void Overlays::pressAlertButton(const std::string& text) {
  if (alerts_.empty()) return;
  const auto& buttons = alerts_.back().options.buttons;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    // The first button with this text is pressed; if there is none, nothing happens.
    if (buttons[i].text == text) return pressAlertButton(i);
  }
}

void Overlays::tapBackdrop() {
  if (alerts_.empty() || !alerts_.back().options.backdropDismiss) return;
  close(alerts_.size() - 1, "backdrop");
}

void Overlays::close(std::size_t alertIndex, const std::string& role) {
  // Moved out and erased before the callback runs: an onDismiss that presents the same alert again
  // is then not taken for a duplicate, and it cannot close this one a second time.
  ShownAlert alert = std::move(alerts_[alertIndex]);
  alerts_.erase(alerts_.begin() + static_cast<std::ptrdiff_t>(alertIndex));
  session().invalidate();
  // With its owner gone the alert still disappears, but no callback runs.
  if (alert.options.owned && !alert.options.owner.lock()) return;
  if (alert.options.onDismiss) alert.options.onDismiss(role, alert.entered);
}

void Overlays::renderAlert(Html& h, const ShownAlert& alert) {
  const auto& o = alert.options;
  h.el("div", {{"class", "alert-wrapper"}, {"data-alert", std::to_string(alert.id)}}, [&] {
    h.el("div", {{"class", "alert-backdrop"}, on("click", "alertBackdrop")});
    h.el("div", {{"class", "alert " + o.cssClass}, {"role", "alertdialog"}, {"aria-modal", "true"}}, [&] {
      if (!o.header.empty()) h.el("h2", {{"class", "alert-header"}}, o.header);
      if (!o.subHeader.empty()) h.el("h3", {{"class", "alert-sub-header"}}, o.subHeader);
      if (!o.message.empty()) h.el("div", {{"class", "alert-message"}}, o.message);
      if (!o.inputs.empty()) {
        h.el("div", {{"class", "alert-inputs"}}, [&] {
          for (const auto& input : o.inputs) {
            if (isChoice(input)) {
              // Read from the answers and not from the input's default, so a new render keeps what
              // the user picked.
              bool on_ = input.type == "radio" ? alert.entered.radio == input.value
                                               : std::count(alert.entered.checked.begin(),
                                                            alert.entered.checked.end(), input.value) > 0;
              h.el("label", {{"class", "alert-choice"}}, [&] {
                // The shared name makes an alert's radios one group in the browser, and the id in
                // it keeps them apart from another alert's.
                h.el("input", {{"type", input.type},
                               {"name", "alert-" + std::to_string(alert.id)},
                               {"value", input.value},
                               Attr::flag("checked", on_),
                               on("change", input.type == "radio" ? "alertRadio" : "alertCheck"),
                               arg(input.value)});
                h.el("span", {}, input.label.empty() ? input.value : input.label);
              });
              continue;
            }
            h.el("div", {{"class", "alert-input-group"}}, [&] {
              if (!input.label.empty()) h.el("label", {{"class", "alert-input-label"}}, input.label);
              auto valueIt = alert.entered.values.find(input.name);
              Attrs attrs{{"class", "alert-input"},
                          {"type", input.type},
                          {"name", input.name},
                          {"placeholder", input.placeholder},
                          {"value", valueIt == alert.entered.values.end() ? "" : valueIt->second},
                          on("input", "alertInput"),
                          arg(input.name)};
              if (input.maxLength > 0) attrs.emplace_back("maxlength", std::to_string(input.maxLength));
              if (input.keyFilter == "digits") {
                // Called without a type, because attrs already has one; this adds the numeric
                // keyboard hints along with the filter.
                const Attrs digits = digitsOnly();
                attrs.insert(attrs.end(), digits.begin(), digits.end());
              } else if (!input.keyFilter.empty()) {
                attrs.push_back(keyFilter(input.keyFilter));
              }
              h.el("input", attrs);
              auto error = alert.entered.errors.find(input.name);
              if (error != alert.entered.errors.end())
                h.el("div", {{"class", "alert-input-error"}}, error->second);
            });
          }
        });
      }
      h.el("div", {{"class", "alert-buttons"}}, [&] {
        // The button's position is sent back as the argument, so two buttons with the same text
        // stay distinct.
        for (std::size_t i = 0; i < o.buttons.size(); ++i) {
          const auto& b = o.buttons[i];
          h.el("button",
               {{"class", "alert-button" + (b.role.empty() ? "" : " alert-button-role-" + b.role)},
                on("click", "alertButton"),
                arg(std::to_string(i))},
               b.text);
        }
      });
    });
  });
}

void Overlays::render(Html& h) {
  h.el("div", {{"class", "overlays"}}, [&] {
    for (const auto& loading : loadings_) {
      h.el("div", {{"class", "loading-wrapper " + loading.options.cssClass}}, [&] {
        h.el("div", {{"class", "loading"}}, [&] {
          h.el("div", {{"class", "spinner"}, {"aria-hidden", "true"}});
          if (!loading.options.message.empty()) h.el("div", {{"class", "loading-message"}}, loading.options.message);
        });
      });
    }
    // Drawing only the last alert is what lets the event handlers take alerts_.back() as the one
    // the user answered.
    if (!alerts_.empty()) renderAlert(h, alerts_.back());
    for (const auto& toast : toasts_) {
      const auto& o = toast.options;
      // Position "top" with color "danger" gives "toast toast-top color-danger"; without a color
      // the last class is left out.
      std::string cls = "toast toast-" + o.position + (o.color.empty() ? "" : " color-" + o.color);
      // The whole toast is the click target, and its id goes along as the argument for
      // dismissToast.
      h.el("div", {{"class", cls}, {"role", "status"}, on("click", "dismissToast"), arg(std::to_string(toast.id))},
           [&] {
             if (!o.header.empty()) h.el("div", {{"class", "toast-header"}}, o.header);
             h.el("div", {{"class", "toast-message"}}, o.message);
           });
    }
  });
}

}  // namespace vendrika::runtime
