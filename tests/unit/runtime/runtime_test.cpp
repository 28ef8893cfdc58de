// The live-view runtime without a browser: escaping, handlers and bindings, one render per
// batch, overlays and their timers, the router, and resuming a session.
#include "ui/runtime/html.h"
#include "ui/runtime/router.h"
#include "ui/runtime/session.h"
#include "ui/runtime/test_session.h"

#include <gtest/gtest.h>

using namespace vendrika::runtime;

namespace {

// A root component with one way in for each kind of change under test: a handler with an argument,
// a bound field and a timer. Tests read its public fields directly to see what a message did.
class Counter : public Component {
 public:
  explicit Counter(Session& s) : Component(s) {
    // An empty argument counts as 1. For "x" or a number too large for an int std::stoi throws
    // before count is touched, so a bad argument leaves the count as it was.
    handle("add", [this](const Event& e) { count += e.arg.empty() ? 1 : std::stoi(e.arg); });
    bindField("note", note);
    // The timer is kept in a member so that a test can cancel it before its 500 ms are over. It
    // sets 100, a value the clicks in these tests do not reach.
    handle("later", [this](const Event&) { timer = session().setTimeout(500, [this] { count = 100; }); });
  }
  void render(Html& h) override {
    // Counted here so that a test can tell one render for a batch from one render per change.
    ++renders;
    h.el("div", {{"class", "counter"}}, [&] {
      h.el("button", {on("click", "add"), arg("2")}, std::to_string(count));
      h.el("button", {on("click", "later")}, "later");
      // The 300 comes out as data-debounce="300" in the page.
      h.el("input", binding("note", note, 300));
    });
  }
  int count = 0;
  int renders = 0;
  std::string note;
  Timer timer;
};

// The raw pointer is taken before the unique_ptr is handed to the session, which owns the
// component from then on. It must not be used once `t` is gone.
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
  // The title holds all five characters that need escaping. A flag that is false leaves no trace,
  // and one that is true is written as a bare name without a value.
  h.el("p", {{"title", "a\"b<c>'&"}, Attr::flag("hidden", false), Attr::flag("disabled", true)}, "<script>x</script>&");
  EXPECT_EQ(h.str(), "<p title=\"a&quot;b&lt;c&gt;&#39;&amp;\" disabled>&lt;script&gt;x&lt;/script&gt;&amp;</p>");
  Html v;
  // A void element: no closing tag may follow it.
  v.el("input", {{"value", "x"}});
  EXPECT_EQ(v.str(), "<input value=\"x\">");
  Html bad;
  // Names cannot be escaped the way values can. A tag name with other characters in it becomes a
  // plain span, and an attribute whose name has a space is dropped.
  bad.el("div onclick=alert(1)", {{"x y", "1"}});
  EXPECT_EQ(bad.str(), "<span></span>");
}

TEST(Session, HandlersBindingsAndOneRenderPerBatch) {
  TestSession t;
  Counter* c = started(t);
  EXPECT_NE(t.html().find("data-c=\"root\""), std::string::npos);
  // The start renders too, so the test compares with the count taken here and not with a fixed
  // number.
  const int before = c->renders;
  t.session().receive(R"({"t":"event","c":"root","h":"add","arg":"2"})");
  t.settle();
  EXPECT_EQ(c->count, 2);
  EXPECT_EQ(c->renders, before + 1);
  // Typing goes through the binding into the component's own string, with no handler written for
  // it.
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

namespace {

// A page with a long keyed list and a supervisor-only control.
class Shelf : public Component {
 public:
  explicit Shelf(Session& s) : Component(s) {
    // Each row has at least 37 characters, so the 500 together pass 18,000. A list sent whole
    // could not stay under the 2000 bytes the row test allows.
    for (int i = 0; i < 500; ++i) rows.push_back("Item number " + std::to_string(i) + " with a long enough name");
    handle("remove", [this](const Event&) { rows.clear(); });
    handle("toggleTitle", [this](const Event&) { title += "!"; });
  }
  // Handlers are registered once in the constructor, whatever the page shows. Which of them a user
  // can reach is decided here, by the elements written in this render.
  void render(Html& h) override {
    h.el("section", {}, [&] {
      h.el("h1", {on("click", "toggleTitle")}, title);
      if (supervisor) h.el("button", {on("click", "remove")}, "Delete");
      h.el("ul", {}, [&] {
        // The key is the row's position, so a new text in rows[250] keeps the key "250" and counts
        // as a change of that row, not as one row going and another coming.
        for (std::size_t i = 0; i < rows.size(); ++i)
          h.keyed(std::to_string(i), [&] { h.el("li", {{"class", "row"}, on("click", "toggleTitle")}, rows[i]); });
      });
    });
  }
  std::vector<std::string> rows;
  std::string title = "Shelf";
  bool supervisor = false;
};

// Gives Shelf a parent, so that a change in a child can be told from a change in the root. Mounted
// as "shelf", the child gets the address "root/shelf" that messages use.
class Page : public Component {
 public:
  explicit Page(Session& s) : Component(s), shelf(s) {}
  void render(Html& h) override {
    h.el("main", {}, [&] { h.mount(shelf, "shelf"); });
  }
  Shelf shelf;
};

// Starts the session at "/" with a root of type Root, and gives the root.
template <class Root>
Root* startedWith(TestSession& t) {
  // Works as started() does, for any component that is built from a session alone.
  Root* root = nullptr;
  t.start("/", [&](Session& s) {
    auto made = std::make_unique<Root>(s);
    root = made.get();
    return made;
  });
  return root;
}

Page* startedPage(TestSession& t) { return startedWith<Page>(t); }

// The size of the one message sent after `change`, and the message.
std::pair<std::size_t, nlohmann::json> sentAfter(TestSession& t, const std::function<void()>& change) {
  // Drops what earlier steps left unread, so that only the effect of `change` is measured.
  t.takeSent();
  change();
  // The tests assign fields directly, outside any handler, so the session has to be told to render
  // again.
  t.session().invalidate();
  auto sent = t.takeSent();
  // Size 0 marks anything other than exactly one message, and the json is then the array of all
  // that were sent. No message at all gives {0, []}, which the callers check with empty().
  if (sent.size() != 1) return {0, nlohmann::json(sent)};
  return {sent.front().dump().size(), sent.front()};
}

}  // namespace

TEST(Session, SendsOnlyTheChangedComponentsAndRows) {
  TestSession t;
  Page* page = startedPage(t);

  // One row of 500: one small part addressed by component and key.
  auto [rowBytes, row] = sentAfter(t, [&] { page->shelf.rows[250] = "Changed"; });
  EXPECT_EQ(row["t"], "patch");
  // An ASSERT, since the lines below index parts[0].
  ASSERT_EQ(row["parts"].size(), 1u);
  EXPECT_EQ(row["parts"][0]["c"], "root/shelf");
  EXPECT_EQ(row["parts"][0]["k"], "250");
  // The row goes with its data-k, by which it can be addressed again the next time.
  EXPECT_EQ(row["parts"][0]["html"], "<li data-k=\"250\" class=\"row\" data-on=\"click:toggleTitle\">Changed</li>");
  EXPECT_LT(rowBytes, 2000u);

  // A toast travels alone.
  auto [toastBytes, toast] = sentAfter(t, [&] { t.overlays().presentToast({"Saved", "", "top", 2000, "success"}); });
  ASSERT_EQ(toast["parts"].size(), 1u);
  EXPECT_EQ(toast["parts"][0]["c"], "overlays");
  EXPECT_LT(toastBytes, 1000u);

  // The component's own markup changed: that component goes whole, the root stays.
  auto [titleBytes, title] = sentAfter(t, [&] { page->shelf.title = "Bar"; });
  ASSERT_EQ(title["parts"].size(), 1u);
  EXPECT_EQ(title["parts"][0]["c"], "root/shelf");
  // Without "k" the part stands for the whole component and not for one of its rows.
  EXPECT_FALSE(title["parts"][0].contains("k"));

  // Nothing changed: nothing sent.
  auto [noBytes, none] = sentAfter(t, [] {});
  EXPECT_EQ(noBytes, 0u);
  EXPECT_TRUE(none.empty());

  // A part that found no element asks for the whole page; more asks before another part
  // change nothing.
  t.session().receive(R"({"t":"resync"})");
  auto sent = t.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["t"], "html");
  for (int i = 0; i < 100; ++i) t.session().receive(R"({"t":"resync"})");
  EXPECT_TRUE(t.takeSent().empty());

  // A new client (reconnect) gets the whole page.
  std::vector<std::string> out;
  // From here on messages go to `out`. The new receiver has no page that a patch could build on,
  // so the first message must be a full "html".
  t.session().attach([&](std::string m) { out.push_back(std::move(m)); });
  t.settle();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(out[0])["t"], "html");
}

// A list keyed by name under a title, as the open bills are.
class Bills : public Component {
 public:
  // Here the key is the name and not the position, so a row keeps its identity when others come,
  // go or move around it.
  explicit Bills(Session& s) : Component(s) {
    for (int i = 0; i < 300; ++i) names.push_back("bill-" + std::to_string(i));
  }
  void render(Html& h) override {
    h.el("section", {}, [&] {
      h.el("h1", {}, title);
      h.el("div", {{"class", "cards"}}, [&] {
        for (const auto& name : names) h.keyed(name, [&] { h.el("button", {{"class", "card"}}, "Bill " + name); });
      });
    });
  }
  std::vector<std::string> names;
  std::string title = "All Bills";
};

TEST(Session, RowsThatComeGoOrMoveTravelAlone) {
  TestSession t;
  Bills* bills = startedWith<Bills>(t);
  auto& names = bills->names;
  struct Case {
    const char* what;
    std::function<void()> change;
    nlohmann::json expected;  // the one part, its html left out
  };
  // The cases run in this order on one list, and each starts from what the one before left. "new"
  // goes in after bill-149 and is taken out by the second case; "first" goes in before bill-0. The
  // rotate then turns the first 11 entries, first and bill-0 to bill-9, by one: "first" lands
  // after bill-9, and the ten others must not be sent as moved.
  const std::vector<Case> cases = {
      {"a row inserted amid others goes after its neighbour",
       [&] { names.insert(names.begin() + 150, "new"); },
       {{"c", "root"}, {"ins", {{{"after", "root#bill-149"}}}}}},
      {"a row removed goes by its id",
       [&] { names.erase(names.begin() + 150); },
       {{"c", "root"}, {"rm", {"root#new"}}}},
      {"a row inserted first goes before the row that follows it",
       [&] { names.insert(names.begin(), "first"); },
       {{"c", "root"}, {"ins", {{{"before", "root#bill-0"}}}}}},
      {"a row moved is removed and put back where it now stands",
       [&] { std::rotate(names.begin(), names.begin() + 1, names.begin() + 11); },
       {{"c", "root"}, {"rm", {"root#first"}}, {"ins", {{{"after", "root#bill-9"}}}}}},
      {"two rows going and one coming are one part",
       [&] {
         // The list starts with bill-0 and bill-1 again, as the rotate moved "first" behind
         // bill-9. "last" then follows bill-299, the end of the list.
         names.erase(names.begin(), names.begin() + 2);
         names.push_back("last");
       },
       {{"c", "root"}, {"rm", {"root#bill-0", "root#bill-1"}}, {"ins", {{{"after", "root#bill-299"}}}}}},
  };
  for (const auto& c : cases) {
    auto [bytes, message] = sentAfter(t, c.change);
    ASSERT_EQ(message["parts"].size(), 1u) << c.what;
    // A copy, from which the html of inserted rows is taken out, so that the comparison covers
    // addresses and neighbours alone. The html has its own check after the loop.
    nlohmann::json shown = message["parts"][0];
    if (shown.contains("ins"))
      for (auto& row : shown["ins"]) row.erase("html");
    EXPECT_EQ(shown, c.expected) << c.what;
    // Far less than 300 rows would take, so a list sent whole fails here.
    EXPECT_LT(bytes, 400u) << c.what;
  }

  // A row's html is the row alone.
  auto [bytes, message] = sentAfter(t, [&] { names.push_back("tail"); });
  EXPECT_EQ(message["parts"][0]["ins"][0]["html"], "<button data-k=\"tail\" class=\"card\">Bill tail</button>");

  // The title changed: the component goes whole, its 300 unchanged rows as one stub.
  auto [titleBytes, title] = sentAfter(t, [&] { bills->title = "Bills of Ann"; });
  ASSERT_EQ(title["parts"].size(), 1u);
  const std::string html = title["parts"][0]["html"];
  EXPECT_NE(html.find("Bills of Ann"), std::string::npos);
  EXPECT_NE(html.find("<template data-keep=\"root#bill-2\" data-keep-to=\"root#tail\"></template>"), std::string::npos)
      << html;
  EXPECT_LT(titleBytes, 400u);

  // The last row gone from a list that then is empty, and the first into an empty one: the
  // list has no neighbour to place it by, so the component goes whole.
  names = {"only"};
  // Renders the list with its one row and drops the message. Without this step the next change
  // would go from the long list straight to an empty one, not from one row to none.
  t.session().invalidate();
  t.takeSent();
  auto [emptyBytes, emptied] = sentAfter(t, [&] { names.clear(); });
  ASSERT_EQ(emptied["parts"].size(), 1u);
  EXPECT_TRUE(emptied["parts"][0].contains("html"));
  auto [refillBytes, refilled] = sentAfter(t, [&] { names = {"again"}; });
  ASSERT_EQ(refilled["parts"].size(), 1u);
  EXPECT_NE(refilled["parts"][0]["html"].get<std::string>().find("Bill again"), std::string::npos);
}

// Rows kept by what they show: an unchanged row is written from the cache, and its handlers are
// still the page's; a row whose inputs changed is rendered again.
TEST(Session, KeptRowsAreWrittenAgainWithoutRendering) {
  // Each row is keyed with a cache and a revision number. The row's body runs when the revision
  // differs from the cached one; otherwise the markup of the earlier run is used.
  struct Cards : Component {
    explicit Cards(Session& s) : Component(s) {
      handle("open", [this](const Event& e) { opened = e.arg; });
    }
    void render(Html& h) override {
      h.el("div", {}, [&] {
        for (std::size_t i = 0; i < revisions.size(); ++i)
          h.keyed(std::to_string(i), cache, revisions[i], [&] {
            // Counts runs of the row's body, not calls of render().
            ++rendered;
            h.el("button", {on("click", "open"), arg(std::to_string(i))}, "card " + std::to_string(revisions[i]));
          });
      });
    }
    // Whatever a row shows has to be reflected in its revision, or the cache would go on giving
    // the old markup. Here the text is made from the revision itself and the index, which is also
    // the key.
    std::vector<std::uint64_t> revisions = std::vector<std::uint64_t>(100, 1);
    // A member, because it has to outlive a single render to be of use in the next.
    RowCache cache;
    int rendered = 0;
    std::string opened;
  };
  TestSession t;
  Cards* cards = startedWith<Cards>(t);
  EXPECT_EQ(cards->rendered, 100);
  cards->revisions[40] = 2;
  // The change is made above, so the lambda is empty: sentAfter() invalidates by itself. One new
  // revision means one more body run, 100 + 1 = 101.
  auto [bytes, message] = sentAfter(t, [] {});
  EXPECT_EQ(cards->rendered, 101);
  ASSERT_EQ(message["parts"].size(), 1u);
  EXPECT_EQ(message["parts"][0]["k"], "40");
  EXPECT_NE(message["parts"][0]["html"].get<std::string>().find("card 2"), std::string::npos);
  // Row 7 came from the cache in the last render, so its body did not name the handler again. The
  // event must be accepted all the same.
  t.fire("open", "7");
  EXPECT_EQ(cards->opened, "7");
  EXPECT_EQ(cards->rendered, 101);
}

// A handler's commands and the page's update of one turn go out as one write.
TEST(Session, OneTurnIsOneWrite) {
  TestSession t;
  Counter* counter = started(t);
  std::vector<std::string> writes;
  t.session().attach([&](std::string m) { writes.push_back(std::move(m)); });
  t.settle();
  // Attaching sends the whole page. That write is dropped, so that the count below covers the one
  // turn under test.
  writes.clear();
  // The command and the changed count both wait for settle(), which ends the turn.
  t.session().focus("#note");
  counter->count = 7;
  t.session().invalidate();
  t.settle();
  ASSERT_EQ(writes.size(), 1u);
  // One write can carry several messages, and unpackMessages() takes them apart. They keep their
  // order: the focus command first, then the patch.
  const auto messages = unpackMessages(writes[0]);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["cmd"], "focus");
  EXPECT_EQ(messages[1]["t"], "patch");
}

TEST(Session, EventsReachOnlyHandlersThePageShowed) {
  TestSession t;
  Page* page = startedPage(t);
  // "remove" is registered but its button is not shown to this user: a crafted event is refused.
  ::testing::internal::CaptureStderr();
  t.session().receive(R"({"t":"event","c":"root/shelf","h":"remove"})");
  t.settle();
  // Capturing ends before the checks, so that a failure below is printed and not swallowed.
  const std::string console = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(page->shelf.rows.size(), 500u);
  EXPECT_NE(console.find("refused an event for a handler not shown: remove of root/shelf"), std::string::npos);
  // One refused event makes one line in the log.
  EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1);

  page->shelf.supervisor = true;
  t.session().invalidate();
  // The flag alone is not enough: the button has to be rendered before its handler counts as
  // shown. After that the very message refused above is accepted and empties the list.
  t.settle();
  t.session().receive(R"({"t":"event","c":"root/shelf","h":"remove"})");
  t.settle();
  EXPECT_TRUE(page->shelf.rows.empty());
  // Handlers named by elements inside keyed rows belong to the component.
  EXPECT_EQ(t.session().componentsWithHandler("toggleTitle"), std::vector<std::string>{"root/shelf"});
}

TEST(Html, AComponentOrRowWritesExactlyOneElement) {
  struct Two : Component {
    using Component::Component;
    void render(Html& h) override {
      h.el("p", {}, "one");
      h.el("p", {}, "two");
    }
  };
  struct Loose : Component {
    using Component::Component;
    void render(Html& h) override { h.text("text without an element"); }
  };
  TestSession t;
  // Built with the session but not part of its page: render() runs when the test mounts them in an
  // Html of its own. Two writes two elements and Loose none, and both break the rule of exactly
  // one.
  Two two(t.session());
  Loose loose(t.session());
  for (Component* c : std::initializer_list<Component*>{&two, &loose}) {
    Html h;
    EXPECT_THROW(h.mount(*c, "x"), std::logic_error);
  }
  Html rows;
  // Each row is fine by itself, but the second repeats the key "a". Keys address rows in patches,
  // so a repeat within one list throws.
  EXPECT_THROW(rows.el("ul", {}, [&] {
    rows.keyed("a", [&] { rows.el("li", {}, "1"); });
    rows.keyed("a", [&] { rows.el("li", {}, "2"); });
  }), std::logic_error);
}

TEST(Session, BadMessagesAreRefusedWithoutHarm) {
  TestSession t;
  Counter* c = started(t);
  // In order: text that is no JSON, JSON that is no object, an unknown component, an unknown
  // handler, an argument on which std::stoi throws, an unknown message type, and a bridge answer
  // to a call that was not made.
  for (const char* message : {"not json", "[1,2]", "{\"t\":\"event\",\"c\":\"gone\",\"h\":\"add\"}",
                              "{\"t\":\"event\",\"c\":\"root\",\"h\":\"nothing\"}",
                              "{\"t\":\"event\",\"c\":\"root\",\"h\":\"add\",\"arg\":\"x\"}", "{\"t\":\"zzz\"}",
                              "{\"t\":\"bridge\",\"id\":99}"}) {
    t.session().receive(message);
  }
  t.settle();
  EXPECT_EQ(c->count, 0);
  // A good event after the bad ones shows that the session still works: the count goes from 0 to
  // 5.
  t.session().receive(R"({"t":"event","c":"root","h":"add","arg":"5"})");
  t.settle();
  EXPECT_EQ(c->count, 5);
}

// Pages size their lists by the window's width: what a client reports is kept to what a
// screen can be.
TEST(Session, TheWindowWidthStaysWithinWhatAScreenCanBe) {
  TestSession t;
  // The last argument is the width the client reports on start. 0 is raised to the lower limit,
  // 240.
  t.start("/", [](Session& s) { return std::make_unique<Counter>(s); }, 0);
  EXPECT_EQ(t.session().windowWidth(), 240) << "a hello without a width";
  struct Case {
    const char* message;
    int width;
  } cases[] = {
      {R"({"t":"width","w":1280})", 1280},
      {R"({"t":"width","w":0})", 240},
      {R"({"t":"width","w":-4000})", 240},
      {R"({"t":"width","w":1e300})", 7680},
      {R"({"t":"width","w":9223372036854775807})", 7680},
      {R"({"t":"width","w":"wide"})", 7680},  // not a number: the width stays
      {R"({"t":"width","w":800.7})", 800},
  };
  // The cases share one session and their order matters: "wide" leaves the width at 7680 because
  // the case before it set that. 1e300 fits no integer type, so the limit has to apply before the
  // conversion, and 800.7 is cut to 800, not rounded to 801.
  for (const auto& c : cases) {
    t.session().receive(c.message);
    EXPECT_EQ(t.session().windowWidth(), c.width) << c.message;
  }
  // A message that is null has no width to read and gives the lower limit as well.
  EXPECT_EQ(windowWidthOf(nlohmann::json()), 240);
}

TEST(Session, TimersRenderAfterTheyFireAndDieWithTheirOwner) {
  TestSession t;
  Counter* c = started(t);
  t.fire("later");
  // One millisecond short of the 500, to show that the timer does not fire early.
  t.advance(499);
  EXPECT_EQ(c->count, 0);
  t.advance(1);
  EXPECT_EQ(c->count, 100);
  // Nothing here calls invalidate(): the timer's firing is enough to get the new count onto the
  // page.
  EXPECT_NE(t.html().find(">100<"), std::string::npos);
  t.fire("later");
  c->timer.cancel();
  // A value other than 100, so that a timer which fired in spite of the cancel would show.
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
  // The handler's result decides what happens to the alert: false keeps it open, here with a line
  // under the input, and true closes it.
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
  // With backdropDismiss off the tap must change nothing, so one alert is still there.
  t.overlays().tapBackdrop();
  ASSERT_EQ(t.overlays().alerts().size(), 1u);
  t.overlays().typeIntoAlert("pin", "12");
  t.overlays().pressAlertButton("OK");
  ASSERT_EQ(t.overlays().alerts().size(), 1u);
  EXPECT_NE(t.html().find("4 digits please"), std::string::npos);
  // Cut to the 4 characters of maxLength, "1234", which then passes the handler's length check.
  t.overlays().typeIntoAlert("pin", "123456");  // longer than its max length
  t.overlays().pressAlertButton("OK");
  EXPECT_EQ(entered, "1234");
  EXPECT_TRUE(t.overlays().alerts().empty());
  EXPECT_EQ(dismissedRole, "");
}

TEST(Overlays, ToastsAndLoadingLeaveAfterTheirDuration) {
  TestSession t;
  started(t);
  // Both start at the same moment, one for 2000 ms and the other for 120000.
  t.overlays().presentToast({"Saved", "", "top", 2000, "success"});
  t.overlays().presentLoading({"Preparing Your Data...", 120000, "corvane-loading"});
  std::string html = t.html();
  // The position "top" and the colour "success" given above come back as class names.
  EXPECT_NE(html.find("toast toast-top color-success"), std::string::npos);
  EXPECT_NE(html.find("loading-wrapper corvane-loading"), std::string::npos);
  t.advance(2000);
  EXPECT_TRUE(t.overlays().toasts().empty());
  EXPECT_EQ(t.overlays().loadings().size(), 1u);
  // 2000 + 118000 = 120000, the loading indicator's full duration.
  t.advance(118000);
  EXPECT_TRUE(t.overlays().loadings().empty());
}

TEST(Router, PathsQueriesMergeAndHistory) {
  struct Case {
    std::string from, target;
    NavigateOptions options;
    std::string expected, historyCmd;
  };
  // The second case merges pay=1 into the query that is there. In the third the empty "pay="
  // removes that key and bill=1 stays; it also replaces the history entry where the others push
  // one. The last case shows that escapes survive being parsed and written again.
  const std::vector<Case> cases = {
      {"/sale", "/items?folder=drinks", {}, "/items?folder=drinks", "push"},
      {"/sale?bill=1", "/sale?pay=1", {false, true, false}, "/sale?bill=1&pay=1", "push"},
      {"/sale?bill=1&pay=1", "?pay=", {true, true, true}, "/sale?bill=1", "replace"},
      {"/", "/settings/my%20profile?q=a%26b", {}, "/settings/my%20profile?q=a%26b", "push"},
  };
  for (const auto& c : cases) {
    // A fresh session for each case, so that the last command belongs to this navigation.
    TestSession t;
    started(t, c.from);
    t.session().router().navigate(c.target, c.options);
    t.settle();
    EXPECT_EQ(t.url(), c.expected) << c.target;
    ASSERT_FALSE(t.commands().empty());
    EXPECT_EQ(t.commands().back()["cmd"], c.historyCmd);
  }
  EXPECT_EQ(Url::parse("/a%2").path, "/a%2");  // a broken escape stays as it is
  // When a key is repeated, the last value wins.
  EXPECT_EQ(Url::parse("/x?a=1+2&a=3").query.at("a"), "3");
  TestSession t;
  started(t, "/sale?bill=1");
  // The browser has already moved when it reports this, so the router takes over the address and
  // sends no history command. A push here would add an entry for going back.
  t.browse("/sale");  // the back button
  EXPECT_EQ(t.url(), "/sale");
  EXPECT_TRUE(t.commands().empty());
}

TEST(Session, BridgeCallsAnswerThroughTheirCallback) {
  TestSession t;
  started(t);
  std::string answer;
  // No client has announced a bridge yet, so the callback runs within the call, without a
  // settle(), and reports failure. The answer shows quotes because the value is dumped as JSON.
  t.session().callBridge("set_fullscreen", {{"fullscreen", true}},
                         [&](bool ok, const nlohmann::json& v) { answer = (ok ? "ok:" : "fail:") + v.dump(); });
  EXPECT_EQ(answer, "fail:\"no desktop bridge\"");
  t.session().receive(R"({"t":"bridge-present","present":true})");
  t.session().callBridge("set_fullscreen", {{"fullscreen", true}},
                         [&](bool ok, const nlohmann::json& v) { answer = (ok ? "ok:" : "fail:") + v.dump(); });
  t.settle();  // the question goes out with the turn's other messages
  auto call = t.commands().back();
  EXPECT_EQ(call["name"], "set_fullscreen");
  // The answer carries the id of the call, which ties it to the waiting callback. The nullptr is
  // dumped as "null".
  t.session().receive(nlohmann::json{{"t", "bridge"}, {"id", call["id"]}, {"ok", true}, {"value", nullptr}}.dump());
  EXPECT_EQ(answer, "ok:null");
}

TEST(Overlays, FloodsOfOverlaysAndOversizedArgumentsAreBounded) {
  TestSession t;
  Counter* c = started(t);
  AlertOptions same;
  same.header = "Warning!!!";
  same.buttons.push_back({"OK", "", nullptr});
  int first = t.overlays().presentAlert(same);
  // An alert equal to one that is still open is not stacked: the call gives back the id of the
  // open one.
  for (int i = 0; i < 200; ++i) EXPECT_EQ(t.overlays().presentAlert(same), first);
  EXPECT_EQ(t.overlays().alerts().size(), 1u);
  // The headers differ, so none of these alerts is merged with another. The loading indicators are
  // all alike and still pile up to the limit.
  for (int i = 0; i < 200; ++i) {
    AlertOptions other;
    other.header = "Alert " + std::to_string(i);
    t.overlays().presentAlert(other);
    t.overlays().presentToast({"Toast " + std::to_string(i), "", "top", 0, ""});
    t.overlays().presentLoading({"Wait", 0, ""});
  }
  EXPECT_EQ(t.overlays().alerts().size(), Overlays::kMaxOverlays);
  EXPECT_EQ(t.overlays().toasts().size(), Overlays::kMaxOverlays);
  EXPECT_EQ(t.overlays().loadings().size(), Overlays::kMaxOverlays);
  // The newest toast stands at the back and is kept, so at the limit it is older ones that make
  // way.
  EXPECT_EQ(t.overlays().toasts().back().options.message, "Toast 199");

  // 921,600 digits, far more than an int can hold. The count has to stay at 0.
  const std::string huge(900 * 1024, '7');
  t.session().receive(nlohmann::json{{"t", "event"}, {"c", "root"}, {"h", "add"}, {"arg", huge}}.dump());
  t.settle();
  EXPECT_EQ(c->count, 0);
}

namespace {

// A sort button with its pop-over, beside a button that must not be pressed.
class Sorter : public Component {
 public:
  explicit Sorter(Session& s) : Component(s) {
    // The pop-over's state lives in the component and closes through its own "dismiss" handler, so
    // whoever closes it from outside has to go through that handler.
    handle("open", [this](const Event&) { open = true; });
    handle("dismiss", [this](const Event&) { open = false; });
    handle("sortBy", [this](const Event&) { ++sorted; });
  }
  void render(Html& h) override {
    h.el("div", {}, [&] {
      h.el("button", {on("click", "open")}, "sort");
      // Leaves the lambda that writes the div's children, not render(): the div is closed as
      // usual, with the sort button alone in it.
      if (!open) return;
      h.el("div", {{"class", "popover-backdrop dim"}, on("click", "dismiss")});
      h.el("div", {{"class", "popover"}}, [&] { h.el("button", {{"class", "popover-entry"}, on("click", "sortBy")}, "Name"); });
    });
  }
  bool open = false;
  int sorted = 0;
};

}  // namespace

TEST(Session, ClosingPopoversTapsTheBackdropOfEachShown) {
  TestSession t;
  Sorter* sorter = startedWith<Sorter>(t);
  // With no pop-over shown there is no backdrop to tap, and the call changes nothing.
  t.session().closePopovers();
  t.settle();
  EXPECT_FALSE(sorter->open);
  t.fire("open");
  ASSERT_NE(t.html().find("popover-backdrop"), std::string::npos);
  // The backdrop's click runs "dismiss", which sets open to false. The entry's "sortBy" would show
  // in `sorted` if it were pressed as well.
  t.session().closePopovers();
  t.settle();
  EXPECT_FALSE(sorter->open);
  EXPECT_EQ(sorter->sorted, 0) << "only the backdrop is tapped";
  EXPECT_EQ(t.html().find("popover-backdrop"), std::string::npos);
}

TEST(Overlays, DismissingAllClosesEveryAlertToastAndLoadingIndicator) {
  TestSession t;
  started(t);
  std::vector<std::string> roles;
  for (const char* header : {"Delete item?", "Training Mode is on"}) {
    AlertOptions alert;
    alert.header = header;
    alert.buttons.push_back({"ok", "", nullptr});
    // Runs after the loop has ended, so it may use `roles` and `t` but not the loop's own `alert`.
    alert.onDismiss = [&](const std::string& role, const AlertResponse&) {
      roles.push_back(role);
      // What a dismissal presents comes after it, and stays.
      if (roles.size() == 2) t.overlays().presentToast({"Reminder set", "", "top", 0, ""});
    };
    t.overlays().presentAlert(alert);
  }
  t.overlays().presentToast({"Saved", "", "top", 0, ""});
  t.overlays().presentLoading({"Saving...", 0, ""});
  // The role given here reaches the onDismiss of both alerts. The second of them presents
  // "Reminder set" while dismissAll() is still at work, so "Saved" must go and the new toast must
  // not be swept away with it.
  t.overlays().dismissAll("lock");
  EXPECT_TRUE(t.overlays().alerts().empty());
  EXPECT_EQ(roles, (std::vector<std::string>{"lock", "lock"}));
  EXPECT_TRUE(t.overlays().loadings().empty());
  ASSERT_EQ(t.overlays().toasts().size(), 1u);
  EXPECT_EQ(t.overlays().toasts()[0].options.message, "Reminder set");
}

TEST(Overlays, AnAlertInputOfDigitsOpensTheNumericKeyboard) {
  TestSession t;
  started(t);
  AlertOptions alert;
  alert.header = "Enter users Phone number";
  AlertInput phone;
  phone.name = "phone";
  phone.type = "tel";
  phone.keyFilter = "digits";
  AlertInput quantity;
  quantity.name = "quantity";
  quantity.type = "number";
  quantity.keyFilter = "decimal";
  alert.inputs = {phone, quantity};
  alert.buttons.push_back({"Ok", "", nullptr});
  t.overlays().presentAlert(alert);
  const std::string html = t.html();
  // Cuts out the one tag that holds the name: back from the name to the nearest '<', then on to
  // the next '>'. A search in the whole page could find the other input's attributes.
  const auto inputOf = [&](const std::string& name) {
    const auto at = html.find("name=\"" + name + "\"");
    const auto open = html.rfind('<', at);
    return html.substr(open, html.find('>', at) - open);
  };
  const std::string phoneInput = inputOf("phone");
  // The filter "digits" adds inputmode and pattern to the tag, beside the data-keys that "decimal"
  // gets too.
  for (const char* attribute : {R"(type="tel")", R"(inputmode="numeric")", R"(pattern="[0-9]*")", R"(data-keys="digits")"})
    EXPECT_NE(phoneInput.find(attribute), std::string::npos) << attribute << " in " << phoneInput;
  const std::string quantityInput = inputOf("quantity");
  EXPECT_NE(quantityInput.find(R"(data-keys="decimal")"), std::string::npos);
  EXPECT_EQ(quantityInput.find("inputmode"), std::string::npos) << "other filters only filter";
}
