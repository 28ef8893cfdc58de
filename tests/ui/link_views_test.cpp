// The item view's Link Item and Link Option views: links stored by array union, quantities that
// change nothing, links that would lead back to the item refused before the quantity is asked
// (and again when the answer comes), the refusals of "Save Options", and a link to an item
// deleted while the dialog was open.
#include "ui/catalogue/pages/link_views.h"
#include "ui/catalogue/item.h"
#include "ui/catalogue/item_links.h"

#include "tests/ui/app_fixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vendrika;
using vendrika::testing::AppFixture;

namespace {

constexpr const char* kStore = "s1";
constexpr const char* kView = "root/link";
constexpr const char* kOwner = "owner@shop.ke";

// A page that holds the store context and mounts one linking view, as the items page does.
class LinkRoot : public runtime::Component {
 public:
  LinkRoot(runtime::Session& s, AppServices& services) : Component(s), store(s, services) {}
  void render(runtime::Html& h) override {
    h.el("main", {}, [&] {
      if (view) h.mount(*view, "link");
    });
  }
  StoreContext store;
  std::unique_ptr<LinkSearchView> view;
};

class LinkViewsTest : public ::testing::Test {
 protected:
  LinkViewsTest() {
    auto signedIn = app.createAccount(kOwner, "Str0ng!pass");
    app.cloud().devices->setSealed("test-device", cloud::kRefreshTokenKey, signedIn.refreshToken);
    const Json owner{{"id", 0}, {"owner", true}, {"details", {{"email", kOwner}}}, {"roles", {{"manageItems", true}}}};
    app.store().set("storesAdmins", kStore,
                    Json{{"name", "Shop"}, {"admins", {kOwner}}, {"adminsDetails", {owner}}, {"lastDataCleaned", 9e15}});
    app.store().set("stores", kStore, Json{{"name", "Shop"}, {"folders", {{{"name", "Food"}, {"subFolders", Json::array()}}}}});
    chips = addItem("Chips");
    rice = addItem("Rice");
    beans = addItem("Beans");
    app.session.start("/", [&](runtime::Session& s) {
      auto made = std::make_unique<LinkRoot>(s, app.services);
      root = made.get();
      return made;
    });
    app.settle();
  }

  std::string addItem(const std::string& name, Json more = Json::object()) {
    Json item{{"storeID", kStore}, {"active", true}, {"name", name}, {"folder", "/Food"}, {"trackStock", true},
              {"type", "track stock"}, {"markedPrice", 100}};
    item.update(more);
    return app.store().add("items", item);
  }
  void linkDirectly(const std::string& from, const char* list, const Json& entry) {
    app.store().update("items", from, {cloud::FieldChange::arrayUnion(list, Json::array({entry}))});
    app.settle();
  }
  Json stored(const std::string& id, const char* list) { return app.store().get("items", id).data().value(list, Json()); }

  template <typename View>
  View& open(const std::string& itemId) {
    auto view = std::make_unique<View>(app.session.session(), root->store, itemId, [this] {
      root->view.reset();
      ++closed;
    });
    View& shown = *view;
    root->view = std::move(view);
    app.settle();
    return shown;
  }
  void search(const std::string& term) { app.session.type("linkSearchTerm", term); }
  void fire(const std::string& handler, const std::string& arg = "") {
    runtime::Event event;
    event.arg = arg;
    app.session.fireOn(kView, handler, event);
    app.settle();
  }
  // Taps the result `linkedId` (after searching its name) and answers the quantity dialog.
  void pick(const std::string& handler, const std::string& term, const std::string& linkedId, const std::string& quantity,
            const std::string& button = "Okay") {
    search(term);
    fire(handler, linkedId);
    ASSERT_FALSE(overlays().alerts().empty());
    ASSERT_EQ(overlays().alerts().back().options.subHeader, "Linking  items");
    overlays().typeIntoAlert("quantity", quantity);
    overlays().pressAlertButton(button);
    app.settle();
  }
  runtime::Overlays& overlays() { return app.session.overlays(); }
  std::string html() { return app.session.html(); }
  Json link(const std::string& id, const std::string& name, double quantity) {
    return Json{{"itemID", id}, {"quantity", number(quantity)}, {"name", name}};
  }

  AppFixture app;
  LinkRoot* root = nullptr;
  std::string chips, rice, beans;
  int closed = 0;
};

}  // namespace

TEST_F(LinkViewsTest, ALinkIsAddedByUnionAndClosesTheView) {
  open<LinkItemView>(chips);
  EXPECT_NE(html().find(" link Items to Chips"), std::string::npos);
  search("nothing-like-this");
  EXPECT_NE(html().find("No item was found with the term nothing-like-this"), std::string::npos);

  search("Rice");
  fire("linkItem", rice);
  const auto& dialog = overlays().alerts().back().options;
  EXPECT_EQ(dialog.header, "Warning \xE2\x9A\xA0\xEF\xB8\x8F");
  EXPECT_EQ(dialog.message, "The quantity will be deducted from Rice every time Chips is served.");
  ASSERT_EQ(dialog.inputs.size(), 1u);
  EXPECT_EQ(dialog.inputs[0].placeholder, "Qty");
  overlays().typeIntoAlert("quantity", "2");
  overlays().pressAlertButton("Okay");
  app.settle();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(stored(chips, "linkedItems"), Json::array({link(rice, "Rice", 2)}));

  // A link another device adds meanwhile stays; an equal link is stored once, another
  // quantity is a second link, and part of a unit is a quantity too.
  linkDirectly(chips, "linkedItems", link(beans, "Beans", 1));
  open<LinkItemView>(chips);
  pick("linkItem", "Rice", rice, "2");
  open<LinkItemView>(chips);
  pick("linkItem", "Rice", rice, "3");
  open<LinkItemView>(chips);
  pick("linkItem", "Beans", beans, "0.5");
  EXPECT_EQ(closed, 4);
  EXPECT_EQ(stored(chips, "linkedItems"),
            Json::array({link(rice, "Rice", 2), link(beans, "Beans", 1), link(rice, "Rice", 3), link(beans, "Beans", 0.5)}));
}

TEST_F(LinkViewsTest, AQuantityOfNoneOrACancelChangesNothing) {
  const struct {
    const char* quantity;
    const char* button;
  } answers[] = {{"0", "Okay"}, {"", "Okay"}, {"-1", "Okay"}, {"two", "Okay"}, {"Infinity", "Okay"}, {"4", "Cancel"}};
  open<LinkItemView>(chips);
  for (const auto& answer : answers) {
    pick("linkItem", "Rice", rice, answer.quantity, answer.button);
    EXPECT_TRUE(stored(chips, "linkedItems").is_null()) << answer.quantity << " " << answer.button;
    EXPECT_TRUE(overlays().alerts().empty()) << answer.quantity;
    EXPECT_EQ(closed, 0) << "the view stays open";
  }
}

TEST_F(LinkViewsTest, ALinkLeadingBackToTheItemIsRefusedBeforeTheQuantityIsAsked) {
  // Rice uses Beans; Beans offers Chips as an option.
  linkDirectly(rice, "linkedItems", link(beans, "Beans", 1));
  linkDirectly(beans, "linkedOptions", Json{{"name", "Side"}, {"options", {link(chips, "Chips", 1), link(rice, "Rice", 1)}}});
  const struct {
    bool option;  // in the Link Option view
    std::string item, linked, term;
  } cases[] = {
      {false, chips, chips, "Chips"},  // itself
      {false, chips, rice, "Rice"},    // Chips → Rice → Beans → (option) Chips
      {false, beans, rice, "Rice"},    // Beans → Rice → Beans
      {true, chips, chips, "Chips"},
      {true, chips, beans, "Beans"},
  };
  for (const auto& c : cases) {
    if (c.option) open<LinkOptionView>(c.item);
    else open<LinkItemView>(c.item);
    search(c.term);
    fire(c.option ? "linkItemOption" : "linkItem", c.linked);
    ASSERT_EQ(overlays().alerts().size(), 1u) << c.term;
    EXPECT_EQ(overlays().alerts().back().options.header, linkCycleAlert().header) << c.term;
    overlays().pressAlertButton("okay");
    app.settle();
    root->view.reset();
  }
  EXPECT_EQ(stored(chips, "linkedItems"), Json());
  EXPECT_EQ(stored(rice, "linkedItems").size(), 1u);

  // The way back is made on another device while the quantity dialog is open: the answer is
  // refused all the same.
  const std::string tea = addItem("Tea");
  app.settle();
  open<LinkItemView>(tea);
  search("Rice");
  fire("linkItem", rice);
  linkDirectly(beans, "linkedItems", link(tea, "Tea", 1));
  overlays().typeIntoAlert("quantity", "1");
  overlays().pressAlertButton("Okay");
  app.settle();
  EXPECT_EQ(overlays().alerts().back().options.header, linkCycleAlert().header);
  EXPECT_EQ(stored(tea, "linkedItems"), Json());
  EXPECT_EQ(closed, 0);
}

TEST_F(LinkViewsTest, OptionsNeedANameAndTwoItemsBeforeTheyAreSaved) {
  LinkOptionView& view = open<LinkOptionView>(chips);
  EXPECT_NE(html().find(" link option to Chips"), std::string::npos);
  EXPECT_NE(html().find("placeholder=\"Accompaniment\""), std::string::npos);
  pick("linkItemOption", "Rice", rice, "1");
  EXPECT_EQ(closed, 0) << "an option stays in the view";
  EXPECT_TRUE(stored(chips, "linkedOptions").is_null()) << "until it is saved";

  fire("saveLinkedOption");
  EXPECT_EQ(overlays().toasts().back().options.message, "Enter Item Name!");
  EXPECT_EQ(overlays().toasts().back().options.color, "danger");
  EXPECT_EQ(app.session.commands().back().value("selector", ""), "#link-option-name");

  app.session.type("linkOptionName", "Accompaniment");
  fire("saveLinkedOption");
  EXPECT_EQ(overlays().toasts().back().options.message, "Option must be more than One! add more items to options");
  EXPECT_TRUE(stored(chips, "linkedOptions").is_null());

  pick("linkItemOption", "Beans", beans, "2");
  EXPECT_NE(html().find(" Options: Accompaniment 2&gt; Rice(1), Beans(2), "), std::string::npos);
  EXPECT_EQ(view.linkOption["options"].size(), 2u);
  fire("saveLinkedOption");
  EXPECT_EQ(closed, 1);
  const Json choice{{"name", "Accompaniment"}, {"options", {link(rice, "Rice", 1), link(beans, "Beans", 2)}}};
  EXPECT_EQ(stored(chips, "linkedOptions"), Json::array({choice}));

  // " Discard " forgets the choice.
  open<LinkOptionView>(chips);
  app.session.type("linkOptionName", "Drink");
  pick("linkItemOption", "Rice", rice, "1");
  fire("discardLinkOption");
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(stored(chips, "linkedOptions"), Json::array({choice}));
}

TEST_F(LinkViewsTest, ALinkToAnItemDeletedMeanwhileIsRefusedAndTheViewStaysOpen) {
  open<LinkItemView>(chips);
  search("Rice");
  fire("linkItem", rice);
  app.store().remove("items", chips);  // deleted on another device while the dialog is open
  app.settle();
  overlays().typeIntoAlert("quantity", "1");
  overlays().pressAlertButton("Okay");
  app.settle();
  ASSERT_FALSE(overlays().alerts().empty());
  EXPECT_EQ(overlays().alerts().back().options.message, kItemGone.message);
  EXPECT_EQ(closed, 0);
  EXPECT_NE(html().find("This item is no longer in the store."), std::string::npos);
}

// The items that use an item are in the live list, not in the item: a link at the foot of a chain
// as deep as an order may follow is refused, for the item at its top.
TEST_F(LinkViewsTest, ALinkThatWouldTakeTheItemsUsingItBeyondTheBoundsIsRefused) {
  std::string below = rice;
  for (std::size_t i = 0; i < kMaxLinkDepth; ++i) {
    const std::string above = addItem("Part " + std::to_string(i), {{"linkedItems", {link(below, "below", 1)}}});
    below = above;
  }
  app.settle();
  open<LinkItemView>(rice);
  pick("linkItem", "Beans", beans, "1");
  ASSERT_EQ(overlays().alerts().size(), 1u);
  EXPECT_EQ(overlays().alerts().back().options.subHeader, linkBoundsAlert().subHeader);
  EXPECT_EQ(overlays().alerts().back().options.message, linkBoundsAlert().message);
  EXPECT_EQ(stored(rice, "linkedItems"), Json());
  EXPECT_EQ(closed, 0);
}
