// The live-view runtime without a browser: escaping, handlers and bindings, one render per
// batch, overlays and their timers, the router, and resuming a session.
#include "ui/runtime/html.h"
#include "ui/runtime/router.h"
#include "ui/runtime/session.h"
#include "ui/runtime/test_session.h"

#include <gtest/gtest.h>

using namespace vendrika::runtime;

namespace {

class Counter : public Component {
 public:
  explicit Counter(Session& s) : Component(s) {
    handle("add", [this](const Event& e) { count += e.arg.empty() ? 1 : std::stoi(e.arg); });
    bindField("note", note);
    handle("later", [this](const Event&) { timer = session().setTimeout(500, [this] { count = 100; }); });
  }
  void render(Html& h) override {
    ++renders;
    h.el("div", {{"class", "counter"}}, [&] {
      h.el("button", {on("click", "add"), arg("2")}, std::to_string(count));
      h.el("input", binding("note", note, 300));
    });
  }
  int count = 0;
  int renders = 0;
  std::string note;
  Timer timer;
};

Counter* started(TestSession& t, const std::string& url = "/") {
  Counter* counter = nullptr;
  t.start(url, [&](Session& s) {
    auto c = std::make_unique<Counter>(s);
    counter = c.get();
    return c;
  });
  return counter;
}

}  // namespace

TEST(Html, EscapesTextAndAttributesByConstruction) {
  Html h;
  h.el("p", {{"title", "a\"b<c>'&"}, Attr::flag("hidden", false), Attr::flag("disabled", true)}, "<script>x</script>&");
  EXPECT_EQ(h.str(), "<p title=\"a&quot;b&lt;c&gt;&#39;&amp;\" disabled>&lt;script&gt;x&lt;/script&gt;&amp;</p>");
  Html v;
  v.el("input", {{"value", "x"}});
  EXPECT_EQ(v.str(), "<input value=\"x\">");
  Html bad;
  bad.el("div onclick=alert(1)", {{"x y", "1"}});
  EXPECT_EQ(bad.str(), "<span></span>");
}

TEST(Session, HandlersBindingsAndOneRenderPerBatch) {
  TestSession t;
  Counter* c = started(t);
  EXPECT_NE(t.html().find("data-c=\"root\""), std::string::npos);
  const int before = c->renders;
  t.fire("add", "2");
  EXPECT_EQ(c->count, 2);
  EXPECT_EQ(c->renders, before + 1);
  t.type("note", "cash only");
  EXPECT_EQ(c->note, "cash only");
  EXPECT_NE(t.html().find("data-debounce=\"300\""), std::string::npos);

  // Several changes before the loop turns make one render, and an unchanged page sends nothing.
  t.takeSent();
  t.session().invalidate();
  t.session().invalidate();
  auto sent = t.takeSent();
  EXPECT_TRUE(sent.empty());
}

TEST(Session, BadMessagesAreRefusedWithoutHarm) {
  TestSession t;
  Counter* c = started(t);
  for (const char* message : {"not json", "[1,2]", "{\"t\":\"event\",\"c\":\"gone\",\"h\":\"add\"}",
                              "{\"t\":\"event\",\"c\":\"root\",\"h\":\"nothing\"}",
                              "{\"t\":\"event\",\"c\":\"root\",\"h\":\"add\",\"arg\":\"x\"}", "{\"t\":\"zzz\"}",
                              "{\"t\":\"bridge\",\"id\":99}"}) {
    t.session().receive(message);
  }
  t.settle();
  EXPECT_EQ(c->count, 0);
  t.session().receive(R"({"t":"event","c":"root","h":"add","arg":"5"})");
  t.settle();
  EXPECT_EQ(c->count, 5);
}

TEST(Session, TimersRenderAfterTheyFireAndDieWithTheirOwner) {
  TestSession t;
  Counter* c = started(t);
  t.fire("later");
  t.advance(499);
  EXPECT_EQ(c->count, 0);
  t.advance(1);
  EXPECT_EQ(c->count, 100);
  EXPECT_NE(t.html().find(">100<"), std::string::npos);
  t.fire("later");
  c->timer.cancel();
  c->count = 1;
  t.advance(1000);
  EXPECT_EQ(c->count, 1);
}

TEST(Overlays, AlertKeepsOpenWithALineUnderItsInputThenCloses) {
  TestSession t;
  started(t);
  std::string entered, dismissedRole;
  AlertOptions alert;
  alert.header = "PIN";
  AlertInput pin;
  pin.name = "pin";
  pin.type = "password";
  pin.maxLength = 4;
  alert.inputs.push_back(pin);
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  alert.buttons.push_back({"OK", "", [&](AlertResponse& r) {
                             if (r.values["pin"].size() != 4) {
                               r.showUnder("pin", "4 digits please");
                               return false;
                             }
                             entered = r.values["pin"];
                             return true;
                           }});
  alert.onDismiss = [&](const std::string& role, const AlertResponse&) { dismissedRole = role; };
  alert.backdropDismiss = false;
  t.overlays().presentAlert(alert);
  t.overlays().tapBackdrop();
  ASSERT_EQ(t.overlays().alerts().size(), 1u);
  t.overlays().typeIntoAlert("pin", "12");
  t.overlays().pressAlertButton("OK");
  ASSERT_EQ(t.overlays().alerts().size(), 1u);
  EXPECT_NE(t.html().find("4 digits please"), std::string::npos);
  t.overlays().typeIntoAlert("pin", "123456");  // longer than its max length
  t.overlays().pressAlertButton("OK");
  EXPECT_EQ(entered, "1234");
  EXPECT_TRUE(t.overlays().alerts().empty());
  EXPECT_EQ(dismissedRole, "");
}

TEST(Overlays, ToastsAndLoadingLeaveAfterTheirDuration) {
  TestSession t;
  started(t);
  t.overlays().presentToast({"Saved", "", "top", 2000, "success"});
  t.overlays().presentLoading({"Preparing Your Data...", 120000, "corvane-loading"});
  std::string html = t.html();
  EXPECT_NE(html.find("toast toast-top color-success"), std::string::npos);
  EXPECT_NE(html.find("loading-wrapper corvane-loading"), std::string::npos);
  t.advance(2000);
  EXPECT_TRUE(t.overlays().toasts().empty());
  EXPECT_EQ(t.overlays().loadings().size(), 1u);
  t.advance(118000);
  EXPECT_TRUE(t.overlays().loadings().empty());
}

TEST(Router, PathsQueriesMergeAndHistory) {
  struct Case {
    std::string from, target;
    NavigateOptions options;
    std::string expected, historyCmd;
  };
  const std::vector<Case> cases = {
      {"/sale", "/items?folder=drinks", {}, "/items?folder=drinks", "push"},
      {"/sale?bill=1", "/sale?pay=1", {false, true, false}, "/sale?bill=1&pay=1", "push"},
      {"/sale?bill=1&pay=1", "?pay=", {true, true, true}, "/sale?bill=1", "replace"},
      {"/", "/settings/my%20profile?q=a%26b", {}, "/settings/my%20profile?q=a%26b", "push"},
  };
  for (const auto& c : cases) {
    TestSession t;
    started(t, c.from);
    t.session().router().navigate(c.target, c.options);
    EXPECT_EQ(t.url(), c.expected) << c.target;
    ASSERT_FALSE(t.commands().empty());
    EXPECT_EQ(t.commands().back()["cmd"], c.historyCmd);
  }
  EXPECT_EQ(Url::parse("/a%2").path, "/a%2");  // a broken escape stays as it is
  EXPECT_EQ(Url::parse("/x?a=1+2&a=3").query.at("a"), "3");
  TestSession t;
  started(t, "/sale?bill=1");
  t.browse("/sale");  // the back button
  EXPECT_EQ(t.url(), "/sale");
  EXPECT_TRUE(t.commands().empty());
}

TEST(Session, BridgeCallsAnswerThroughTheirCallback) {
  TestSession t;
  started(t);
  std::string answer;
  t.session().callBridge("set_fullscreen", {{"fullscreen", true}},
                         [&](bool ok, const nlohmann::json& v) { answer = (ok ? "ok:" : "fail:") + v.dump(); });
  EXPECT_EQ(answer, "fail:\"no desktop bridge\"");
  t.session().receive(R"({"t":"bridge-present","present":true})");
  t.session().callBridge("set_fullscreen", {{"fullscreen", true}},
                         [&](bool ok, const nlohmann::json& v) { answer = (ok ? "ok:" : "fail:") + v.dump(); });
  auto call = t.commands().back();
  EXPECT_EQ(call["name"], "set_fullscreen");
  t.session().receive(nlohmann::json{{"t", "bridge"}, {"id", call["id"]}, {"ok", true}, {"value", nullptr}}.dump());
  EXPECT_EQ(answer, "ok:null");
}
