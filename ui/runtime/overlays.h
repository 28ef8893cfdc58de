#pragma once
// The alert, toast and loading-indicator stacks of one session, drawn over the page. Alert
// buttons carry C++ handlers; a handler may keep its alert open and show a line under an input.
#include "ui/runtime/clock.h"
#include "ui/runtime/component.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vendrika::runtime {

struct AlertInput {
  std::string name;            // key of its value in the response
  std::string type = "text";   // text, number, password, email, tel, radio, checkbox
  std::string label;
  std::string placeholder;
  std::string value;           // starting value; for radio and checkbox the option's value
  int maxLength = 0;           // 0: no limit
  bool checked = false;        // radio and checkbox
  std::string keyFilter;       // optional client key filter (see html.h keyFilter); "digits" also
                               // brings the numeric keyboard on phones
};

// One radio choice of an alert.
inline AlertInput radioChoice(std::string name, std::string label, std::string value) {
  AlertInput input;
  input.name = std::move(name);
  input.type = "radio";
  input.label = std::move(label);
  input.value = std::move(value);
  return input;
}

// What the user entered when a button was pressed.
struct AlertResponse {
  std::map<std::string, std::string> values;  // text-like inputs by name
  std::string radio;                          // value of the chosen radio option
  std::vector<std::string> checked;           // values of the ticked checkboxes
  // Shows `message` under the named input (the alert stays open when the handler returns false).
  void showUnder(const std::string& inputName, const std::string& message) { errors[inputName] = message; }
  std::map<std::string, std::string> errors;
};

struct AlertButton {
  std::string text;
  std::string role;  // "cancel", "confirm", "destructive" or ""
  // Returns false to keep the alert open.
  std::function<bool(AlertResponse&)> handler;
};

struct AlertOptions {
  std::string header;
  std::string subHeader;
  std::string message;
  std::vector<AlertInput> inputs;
  std::vector<AlertButton> buttons;
  bool backdropDismiss = true;
  std::string cssClass;
  // Runs once when the alert closes, with the role of the button ("backdrop" for a backdrop tap).
  std::function<void(const std::string& role, const AlertResponse&)> onDismiss;
  // The page that asked, while it lasts: once it is gone (the user went elsewhere with the alert
  // open), a button only closes the alert, so no handler reaches into a page that no longer is.
  std::weak_ptr<const bool> owner;
  bool owned = false;
};

struct ToastOptions {
  std::string message;
  std::string header;
  std::string position = "bottom";  // top, middle, bottom
  int duration = 2000;              // ms; 0 keeps it until dismissed
  std::string color;                // palette name, e.g. "danger", "success"
};

struct LoadingOptions {
  std::string message;
  int duration = 0;  // maximum duration in ms; 0: until dismissed
  std::string cssClass;
};

class Overlays : public Component {
 public:
  // Overlays of each kind a session holds at most: older toasts and loading indicators make
  // room for new ones; an alert over the limit is not shown.
  static constexpr std::size_t kMaxOverlays = 24;
  static constexpr int kNoOverlay = 0;

  Overlays(Session& session, Clock& clock);

  // Each returns an id usable to dismiss that overlay. An alert that says the same as an open
  // one is that one: its id is returned and nothing new is shown.
  int presentAlert(AlertOptions options);
  int presentToast(ToastOptions options);
  int presentLoading(LoadingOptions options);
  void dismissAlert(int id, const std::string& role = "");
  void dismissToast(int id);
  void dismissLoading(int id);
  // Closes every alert (each with `alertRole`, so its onDismiss runs), toast and loading
  // indicator shown: what was shown to one user is gone before the next one comes.
  void dismissAll(const std::string& alertRole);

  // Read by page tests and by pages that check what is shown.
  struct ShownAlert {
    int id;
    AlertOptions options;
    AlertResponse entered;
  };
  struct ShownToast {
    int id;
    ToastOptions options;
    Timer timer;
  };
  struct ShownLoading {
    int id;
    LoadingOptions options;
    Timer timer;
  };
  const std::vector<ShownAlert>& alerts() const { return alerts_; }
  const std::vector<ShownToast>& toasts() const { return toasts_; }
  const std::vector<ShownLoading>& loadings() const { return loadings_; }

  // The top alert's input typed into / button pressed, as the client would.
  void typeIntoAlert(const std::string& inputName, const std::string& value);
  void pressAlertButton(std::size_t index);
  void pressAlertButton(const std::string& text);
  void tapBackdrop();

  void render(Html& html) override;

 private:
  void renderAlert(Html& html, const ShownAlert& alert);
  void close(std::size_t alertIndex, const std::string& role);
  Clock& clock_;
  int nextId_ = 1;
  std::vector<ShownAlert> alerts_;
  std::vector<ShownToast> toasts_;
  std::vector<ShownLoading> loadings_;
};

}  // namespace vendrika::runtime
