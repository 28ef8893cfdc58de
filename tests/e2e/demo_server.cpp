// A server whose page is a small demo exercising the live-view runtime (button, bound input,
// alert with an input, toast, loading indicator, navigation, bridge, a long keyed list), for the
// browser tests.
#include "src/server/server.h"
#include "ui/runtime/session.h"

#include <cstdio>

using namespace vendrika;
using namespace vendrika::runtime;

namespace {

// The handlers set up in the constructor change the fields, and render() draws the page from them.
// A name given to handle() must match the one given to on(), and the bound field's name the one
// given to binding().
class DemoPage : public Component {
 public:
  explicit DemoPage(Session& s) : Component(s) {
    for (int i = 0; i < 500; ++i) rows_.push_back("Row " + std::to_string(i) + " of the long demo list");
    handle("increment", [this](const Event&) { ++count_; });
    // Index 250 exists because the constructor fills 500 rows and none is removed. The first press
    // turns that row into "Row 250 sold 1" and leaves the other 499 alone.
    handle("bump", [this](const Event&) { rows_[250] = "Row 250 sold " + std::to_string(++bumps_); });
    bindField("name", name_);
    handle("askName", [this](const Event&) { askName(); });
    // The argument comes from arg() on the button, so the message reads "Saved <b>ok</b>", with
    // the markup characters in it.
    handle("toast", [this](const Event& e) {
      session().overlays().presentToast({"Saved " + e.arg, "", "top", 2000, "success"});
    });
    handle("loading", [this](const Event&) { session().overlays().presentLoading({"Please wait...", 1500, "corvane-loading"}); });
    handle("goto", [this](const Event& e) { session().router().navigate(e.arg); });
    handle("fullscreen", [this](const Event&) {
      // The answer comes through the callback and is kept as text for the "bridge" paragraph: a
      // successful answer of `true` reads "ok true".
      session().callBridge("set_fullscreen", {{"fullscreen", true}}, [this](bool ok, const nlohmann::json& v) {
        bridgeAnswer_ = (ok ? "ok " : "failed ") + v.dump();
      });
    });
  }

  void askName() {
    AlertOptions alert;
    alert.header = "Your name";
    alert.message = "Type it below";
    AlertInput who;
    who.name = "who";
    who.label = "Name";
    who.placeholder = "e.g. Wanjiku";
    who.maxLength = 20;
    alert.inputs.push_back(who);
    alert.buttons.push_back({"Cancel", "cancel", nullptr});
    // An empty entry puts a message under the field and returns false, leaving the greeting as it
    // was. Otherwise the name is stored and true is returned.
    alert.buttons.push_back({"OK", "confirm", [this](AlertResponse& r) {
                               if (r.values["who"].empty()) {
                                 r.showUnder("who", "A name is required");
                                 return false;
                               }
                               greeted_ = r.values["who"];
                               return true;
                             }});
    alert.cssClass = "normal";
    session().overlays().presentAlert(std::move(alert));
  }

  void render(Html& h) override {
    h.el("main", {{"class", "demo"}}, [&] {
      h.el("h1", {}, "Demo");
      h.el("p", {{"id", "path"}}, session().router().current().path);
      h.el("button", {{"id", "inc"}, on("click", "increment")}, "Count " + std::to_string(count_));
      Attrs input = binding("name", name_, 150);
      input.emplace_back("id", "name");
      h.el("input", input);
      h.el("p", {{"id", "echo"}}, "Hello " + name_);
      h.el("button", {{"id", "ask"}, on("click", "askName")}, "Ask name");
      h.el("p", {{"id", "greeted"}}, greeted_);
      h.el("button", {{"id", "toast"}, on("click", "toast"), arg("<b>ok</b>")}, "Toast");
      h.el("button", {{"id", "loading"}, on("click", "loading")}, "Loading");
      h.el("button", {{"id", "goto"}, on("click", "goto"), arg("/sale?bill=7")}, "Go to sale");
      h.el("button", {{"id", "fullscreen"}, on("click", "fullscreen")}, "Full screen");
      h.el("p", {{"id", "bridge"}}, bridgeAnswer_);
      // These three inputs have a key filter but no binding, so what is typed in them is not kept
      // in the page's fields.
      h.el("input", {{"id", "digits"}, keyFilter("digits")});
      h.el("input", {{"id", "decimal"}, keyFilter("decimal:2")});
      h.el("input", {{"id", "handle"}, keyFilter("handle")});
      h.el("button", {{"id", "bump"}, on("click", "bump")}, "Bump a row");
      h.el("ul", {{"id", "rows"}}, [&] {
        // The index can serve as the key because rows are not added, removed or reordered after
        // construction. A bumped row keeps the key "250" while its text changes.
        for (std::size_t i = 0; i < rows_.size(); ++i)
          h.keyed(std::to_string(i), [&] { h.el("li", {}, rows_[i]); });
      });
    });
  }

 private:
  int count_ = 0;
  std::string name_;
  std::string greeted_;
  std::string bridgeAnswer_;
  std::vector<std::string> rows_;
  int bumps_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  try {
    server::Server server(server::ServerOptions::fromCommandLine(argc, argv));
    // Builds a new page for the session it is given, so counts, names and rows are not shared
    // between sessions. Set before start(), so the first client already finds it.
    server.setRootFactory([](Session& s) { return std::make_unique<DemoPage>(s); });
    server.start();
    std::printf("vendrika-server listening on %s\n", server.origin().c_str());
    // Output to a pipe is buffered in full, so without the flush a program waiting for this line
    // might not see it while the server runs.
    std::fflush(stdout);
    server.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demo: %s\n", e.what());
    return 1;
  }
}
