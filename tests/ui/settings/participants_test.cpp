// The participants page: the form's checks in order, adding a member (lower-case e-mail, welcome
// mail leading to the address's registration), rights edited on a copy, what a member without
// `manageUsers` may do (also by a forged event), removing, and handing the store to another
// member through the store service.
#include "tests/ui/app_root_page.h"
#include "tests/ui/outbox.h"
#include "service/change_owner.h"
#include "tests/ui/store_service_host.h"
#include "ui/context/store_members.h"
#include "ui/settings/participants_page.h"

#include <gtest/gtest.h>

namespace vendrika::testing {
namespace {

constexpr const char* kOtieno = "otieno@duka.ke";  // a member without manageUsers
constexpr const char* kAkinyi = "akinyi@duka.ke";  // a member who manages members
constexpr const char* kPageId = "root/page";

// The owner created the store, as the store service records it.
Json member(int id, const std::string& name, const std::string& email, bool owner, Json roles) {
  // The record has the shape the page reads. The owner is their own creator, while any other
  // member was added by the owner.
  return Json{{"id", id},
              {"owner", owner},
              {"details", {{"displayName", name}, {"email", email}, {"phone", "254712345678"}, {"photo", ""}}},
              {"roles", std::move(roles)},
              {"creator", {{"email", owner ? email : kOwnerEmail}, {"activity", "addUser()"}}}};
}

// Starts from the default rights and overwrites only those named, so a test states just what
// matters to it: {"manageUsers", true} gives a plain member plus that one right.
Json rolesWith(std::initializer_list<std::pair<const char*, bool>> changes) {
  Json roles = defaultMemberRoles();
  for (const auto& [right, on] : changes) roles[right] = on;
  return roles;
}

// The page alone under a root that holds the store context, as the shell mounts it.
class ParticipantsRoot : public runtime::Component {
 public:
  // The page receives a reference to the store context next to it, and both share the one session.
  ParticipantsRoot(runtime::Session& session, AppServices& services)
      : Component(session), store(session, services), page(session, store) {}
  void render(runtime::Html& html) override {
    html.el("main", {}, [&] { html.mount(page, "page"); });
  }
  // Has to stay above the page: members are built in the order of their declaration, and the page
  // takes this context in its constructor. They are destroyed in reverse, so the page goes first.
  StoreContext store;
  ParticipantsPage page;
};

// Each test calls openAs first, which fills the store, starts the session and signs in; the other
// helpers rely on the root it sets. They address the page by its id or read the stored document
// directly.
class Participants : public ::testing::Test {
 protected:
  // The store of the owner, Otieno (plain member) and Akinyi (manages members); the page is
  // signed in as `email`.
  void openAs(const std::string& email, Json members = nullptr) {
    // Null stands for the usual store of three. Their ids are 0, 1 and 3, and the gap at 2 lets a
    // test see how the next id is chosen.
    if (members.is_null())
      members = Json::array({member(0, "Wanjiru", kOwnerEmail, true, rolesWith({{"manageUsers", true}})),
                             member(1, "Otieno", kOtieno, false, defaultMemberRoles()),
                             member(3, "Akinyi", kAkinyi, false, rolesWith({{"manageUsers", true}}))});
    Json admins = Json::array();
    // The list of addresses is built from the same records, so the two lists of the document agree
    // from the start.
    for (const Json& m : members) admins.push_back(m["details"]["email"]);
    app.store().set("stores", kStoreId, Json{{"name", "Mama Wanjiru Shop"}, {"userName", "mama_wanjiru"}});
    app.store().set("storesAdmins", kStoreId,
                    Json{{"name", "Mama Wanjiru Shop"},
                         {"admins", admins},
                         {"adminsDetails", members},
                         {"lastDataCleaned", app.session.clock().now()}});
    app.session.start("/settings/participants", [&](runtime::Session& s) {
      auto made = std::make_unique<ParticipantsRoot>(s, app.services);
      // The session takes over the component with the returned pointer, so this one only observes
      // it and is valid as long as the session keeps its root.
      root = made.get();
      return made;
    });
    // The account has to exist before signing in with it; the store already lists the address as a
    // member.
    app.createAccount(email, "Duka#2024");
    // A device whose user mode is chosen: members with a phone are not asked at opening.
    root->store.deviceSet(std::string("store") + kStoreId, Json{{"lockScreen", false}});
    // The callback ignores an error on purpose of brevity, because the assertion after settling
    // catches a sign-in that did not reach the store. That assertion leaves only openAs, not the
    // test that called it.
    root->store.signIn(email, "Duka#2024", [](const std::optional<std::string>&) {});
    app.settle();
    ASSERT_TRUE(root->store.hasOperatingStore());
  }

  Json storesAdmins() { return app.store().get("storesAdmins", kStoreId).data(); }
  // Gives a copy of the record, or null when no member has the id; the test of removal uses that
  // null as its proof.
  Json storedMember(int id) {
    // Held in a local because the loop runs over a part of it; looping over a part of the
    // temporary itself would leave the loop with a dangling reference.
    const Json stored = storesAdmins();
    for (const Json& m : stored["adminsDetails"])
      if (m["id"] == id) return m;
    return nullptr;
  }
  std::string html() { return app.session.html(); }
  bool shows(const std::string& part) { return html().find(part) != std::string::npos; }
  // Addresses the page's own component, so handlers of the root or of an alert are not reached
  // this way.
  void fire(const std::string& handler, const std::string& arg = "") {
    runtime::Event event;
    event.arg = arg;
    app.session.fireOn(kPageId, handler, event);
  }
  // A box is bound like any other field, so its state travels as the text "true" or "false" under
  // the name right- plus the right, for example right-sale.
  void tick(const std::string& right, bool on) { app.session.type("right-" + right, on ? "true" : "false"); }
  // Needs at least one open alert, so a test that is not sure of one checks the list first. The
  // reference is good only until the list changes.
  const runtime::Overlays::ShownAlert& topAlert() { return app.session.overlays().alerts().back(); }

  ReservedPort port;
  AppFixture app{port.origin()};
  StoreServiceHost service{app, port};
  ParticipantsRoot* root = nullptr;
};

TEST_F(Participants, SavingANewMemberChecksEachFieldInOrderAndWritesNothingUntilAllPass) {
  openAs(kOwnerEmail);
  const Json before = storesAdmins();
  const struct {
    const char* name;
    const char* email;
    const char* phone;
    const char* toast;
    const char* focus;
  } cases[] = {
      {" ", "not-an-email", "", "Enter user Name!", "#participant-name"},
      {"Baraka", "baraka.duka.ke", "", "Enter user Email Correctly!", "#participant-email"},
      {"Baraka", "bara ka@duka.ke", "0712345678", "Enter user Email Correctly!", "#participant-email"},
      {"Baraka", "baraka@duka", "0712345678", "Enter user Email Correctly!", "#participant-email"},
      {"Baraka", "OTIENO@Duka.KE", "", "Email already User!", "#participant-email"},
      {"Baraka", "baraka@duka.ke", " ", "Missing phone number!", "#participant-phone"},
      {"Baraka", "baraka@duka.ke", "07123", "Kindly enter phone correctly!", "#participant-phone"},
      {"Baraka", "baraka@duka.ke", "0812345678", "Kindly enter phone correctly!", "#participant-phone"},
  };
  for (const auto& c : cases) {
    // Opens a new form for every row, so that no value typed for an earlier row can help or spoil
    // this one.
    fire("addParticipant");
    app.session.type("name", c.name);
    app.session.type("email", c.email);
    app.session.type("phone", c.phone);
    // Typing may send commands as well; counting them just before the save makes sure that the
    // focus command checked below comes from the refusal.
    const std::size_t commandsBefore = app.session.commands().size();
    fire("saveMember");
    const auto& toast = app.session.overlays().toasts().back().options;
    EXPECT_EQ(toast.message, c.toast) << c.name << " " << c.email;
    EXPECT_EQ(toast.position, "top");
    EXPECT_EQ(toast.color, "danger");
    EXPECT_EQ(toast.duration, 2000);
    ASSERT_GT(app.session.commands().size(), commandsBefore) << c.toast;
    EXPECT_EQ(app.session.commands().back().value("selector", ""), c.focus) << c.toast;
    EXPECT_TRUE(shows(">Save</button>")) << "the form stays open for " << c.toast;
    EXPECT_EQ(storesAdmins(), before) << c.toast;
    EXPECT_TRUE(app.session.overlays().loadings().empty());
    // The refused form is still open and has to be dropped before the next row can open its own.
    fire("discard");
  }
}

TEST_F(Participants, ANewMemberIsStoredInLowerCaseWithTheTickedRightsAndWelcomedByMail) {
  openAs(kOwnerEmail);
  fire("addParticipant");
  // The form starts from the default rights, in the dialog's order.
  const std::string form = html();
  // Each label must be found further on than the one before it, so the loop checks the order and
  // not merely that the labels are present.
  std::size_t last = 0;
  for (const char* label : {"Manage Items", "Manage Users", "Sale Items", "Receive Payment", "Add Stock",
                            "Count Stock", "Supervisor", "Read Reports"}) {
    const std::size_t at = form.find(std::string("<span>") + label + "</span>");
    ASSERT_NE(at, std::string::npos) << label;
    EXPECT_GT(at, last) << label;
    last = at;
  }
  app.session.type("name", "Baraka Mwangi");
  app.session.type("email", "Baraka.Mwangi@Duka.KE");
  app.session.type("phone", "0722000111");
  // One right that is off by default is turned on and one that is on is turned off, so the stored
  // rights prove that changes in both directions are kept.
  tick("supervisor", true);
  tick("addStock", false);
  fire("saveMember");
  app.settle();
  EXPECT_TRUE(app.session.overlays().loadings().empty());

  const Json stored = storedMember(4);  // after the largest id, 3, although 2 is free
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored["details"]["email"], "baraka.mwangi@duka.ke");
  EXPECT_EQ(stored["details"]["phone"], "254722000111");
  EXPECT_EQ(stored["owner"], false);
  EXPECT_EQ(stored["roles"], rolesWith({{"supervisor", true}, {"addStock", false}}));
  EXPECT_EQ(stored["creator"]["email"], kOwnerEmail);
  EXPECT_EQ(stored["creator"]["activity"], "addUser()");
  // The address has to enter the plain list as well as the member's record, and in lower case in
  // both.
  EXPECT_EQ(storesAdmins()["admins"].back(), "baraka.mwangi@duka.ke");
  EXPECT_FALSE(shows("participant-dialog"));
  EXPECT_TRUE(shows("baraka.mwangi@duka.ke"));

  // The mail leaves through the store service after the member is already stored, so the test
  // waits for it instead of expecting it at once.
  ASSERT_TRUE(runUntil(app, [&] { return !mailsTo(app.dataDir(), "baraka.mwangi@duka.ke").empty(); }));
  const std::vector<std::string> mails = mailsTo(app.dataDir(), "baraka.mwangi@duka.ke");
  // One mail exactly: a second would mean the welcome was sent twice. In its link the @ of the
  // address is written as %40.
  ASSERT_EQ(mails.size(), 1u);
  // The welcome opens the registration of the new member's address, which has no account yet.
  EXPECT_NE(mails[0].find(port.origin() + "/?email=baraka.mwangi%40duka.ke&view=Register"), std::string::npos)
      << mails[0];
}

TEST_F(Participants, TickedRightsThatAreDiscardedChangeNothingAlsoAfterAnotherMemberIsSaved) {
  openAs(kOwnerEmail);
  // The whole record is kept, so any trace of the discarded ticks shows up, not only the two
  // rights that were touched.
  const Json otieno = storedMember(1);
  fire("openMember", "1");
  EXPECT_FALSE(shows("<li>Supervise</li>"));
  fire("startUpdate");
  tick("supervisor", true);
  tick("readReports", true);
  fire("discard");
  EXPECT_EQ(storedMember(1), otieno);

  // Another member is saved next because that writes the shared list: ticks that had reached the
  // page's own copy of member 1 would be stored along with it.
  fire("openMember", "3");
  fire("startUpdate");
  tick("readReports", true);
  fire("saveMember");
  app.settle();
  EXPECT_TRUE(app.session.overlays().loadings().empty());
  EXPECT_EQ(storedMember(3)["roles"]["readReports"], true);
  EXPECT_TRUE(shows("participant-dialog")) << "the dialog stays open with the saved rights";
  EXPECT_TRUE(shows("<li>Read Reports</li>"));

  EXPECT_EQ(storedMember(1), otieno);
  fire("openMember", "1");
  EXPECT_FALSE(shows("<li>Supervise</li>"));
  EXPECT_FALSE(shows("<li>Read Reports</li>"));
  fire("startUpdate");
  // The form is opened again to see that it starts from the stored rights; a draft left over from
  // the discarded edit would show the box ticked.
  EXPECT_FALSE(shows("data-bind=\"right-supervisor\" checked"));
  EXPECT_TRUE(shows("data-bind=\"right-sale\" checked"));
}

TEST_F(Participants, TheOwnerAndTheViewerCannotBeChangedOrRemoved) {
  openAs(kAkinyi);
  // Record 0 is the owner and record 3 is the viewer. This viewer does hold manageUsers, so the
  // buttons are absent because of who is shown and not for lack of a right.
  for (const char* id : {"0", "3"}) {
    fire("openMember", id);
    EXPECT_TRUE(shows("participant-dialog")) << id;
    EXPECT_FALSE(shows(">Remove</span>")) << id;
    EXPECT_FALSE(shows(">Update</span>")) << id;
  }
  fire("openMember", "0");
  EXPECT_TRUE(shows("<li>Store Owner</li><li>Manage Items</li><li>Manage Users</li>"));
  // The counterpart: a member who is neither owner nor viewer does get both buttons, so their
  // absence above is not a general fault of the dialog.
  fire("openMember", "1");
  EXPECT_TRUE(shows(">Remove</span>"));
  EXPECT_TRUE(shows(">Update</span>"));
  EXPECT_TRUE(shows("Add Participant"));
  EXPECT_FALSE(shows("Transfer store ownership")) << "the owner's alone";
}

TEST_F(Participants, AMemberWithoutManageUsersSeesNoChangesAndAForgedEventWritesNothing) {
  openAs(kOtieno);
  EXPECT_FALSE(shows("Add Participant"));
  EXPECT_FALSE(shows("Transfer store ownership"));
  fire("openMember", "3");
  EXPECT_TRUE(shows("participant-dialog"));
  EXPECT_FALSE(shows(">Remove</span>"));
  EXPECT_FALSE(shows(">Update</span>"));

  // Taken before the forged events and compared after all of them, so one unwanted write by any
  // handler is enough to fail.
  const Json before = storesAdmins();
  // The runtime refuses handlers the page did not show...
  EXPECT_THROW(fire("addParticipant"), std::runtime_error);
  EXPECT_THROW(fire("startUpdate"), std::runtime_error);
  // ...and the handlers refuse by themselves when reached all the same.
  ParticipantsPage& page = root->page;
  for (const char* handler : {"addParticipant", "startUpdate", "saveMember", "removeMember", "transferOwnership"}) {
    // A right is ticked ahead of each handler, so that a save which went through would have a
    // change to write and could not pass unnoticed.
    page.dispatch(runtime::bindingHandler("right-supervisor"), {"", "true", "", true});
    page.dispatch(handler, {});
    app.settle();
  }
  // Other alerts may well be open, for instance one explaining the refusal; the question about
  // removal must not be among them.
  for (const auto& alert : app.session.overlays().alerts()) EXPECT_NE(alert.options.header, "Remove Admin \xE2\x9A\xA0\xEF\xB8\x8F");
  EXPECT_EQ(storesAdmins(), before);
  EXPECT_TRUE(app.store().query(cloud::Query("logs")).empty());
  // Handing over the store works through a request and not through a write here, so the service's
  // counter is the place where a forged transfer would show.
  EXPECT_EQ(service.requests(), 0);
}

TEST_F(Participants, ARightRevokedOnAnotherDeviceRefusesTheSaveOfAnOpenForm) {
  openAs(kAkinyi);
  fire("openMember", "1");
  fire("startUpdate");
  tick("supervisor", true);
  Json members = storesAdmins()["adminsDetails"];
  // Position 2 in the list is the viewer, whose id is 3; the index and the id differ because of
  // the gap in the ids.
  members[2]["roles"]["manageUsers"] = false;
  app.store().update("storesAdmins", kStoreId, {cloud::FieldChange::set("adminsDetails", members)});
  app.settle();
  // Called directly because the session refuses handlers that the page no longer shows, and the
  // form may have changed with the right. What is tested is the check made at the moment of
  // saving.
  root->page.saveMember();
  app.settle();
  EXPECT_EQ(storedMember(1)["roles"]["supervisor"], false);
  ASSERT_FALSE(app.session.overlays().alerts().empty());
  EXPECT_EQ(topAlert().options.message, "You don't have permission to manage members");
}

TEST_F(Participants, RemovingAMemberAsksFirstAndTakesThemOutOfBothLists) {
  openAs(kOwnerEmail);
  fire("openMember", "1");
  fire("removeMember");
  EXPECT_FALSE(shows("participant-dialog"));
  ASSERT_EQ(app.session.overlays().alerts().size(), 1u);
  EXPECT_EQ(topAlert().options.header, "Remove Admin \xE2\x9A\xA0\xEF\xB8\x8F");
  EXPECT_EQ(topAlert().options.message, "The otieno@duka.ke will lose access to this store");
  // Cancelling must leave the record in place; the flow then starts again from opening the member,
  // since the dialog closed before the question appeared.
  app.session.overlays().pressAlertButton("cancel");
  EXPECT_TRUE(storedMember(1).is_object());

  fire("openMember", "1");
  fire("removeMember");
  app.session.overlays().pressAlertButton("Delete");
  app.settle();
  EXPECT_TRUE(storedMember(1).is_null());
  // The addresses have to follow the records: an address left in this list would still name
  // someone whose record is gone.
  EXPECT_EQ(storesAdmins()["admins"], Json::array({kOwnerEmail, kAkinyi}));
  EXPECT_FALSE(shows(kOtieno));
}

TEST_F(Participants, TransferWithOnlyTheOwnerAsksToAddAUserFirst) {
  // A list with the owner alone leaves nobody to choose, so the page explains what to do first
  // instead of showing an empty choice.
  openAs(kOwnerEmail, Json::array({member(0, "Wanjiru", kOwnerEmail, true, defaultMemberRoles())}));
  fire("transferOwnership");
  ASSERT_EQ(app.session.overlays().alerts().size(), 1u);
  EXPECT_EQ(topAlert().options.header, "Add the user first");
  EXPECT_EQ(topAlert().options.message, "Click the plus symbol below to add user");
  ASSERT_EQ(topAlert().options.buttons.size(), 1u);
  EXPECT_EQ(topAlert().options.buttons[0].text, "okay");
  EXPECT_EQ(service.requests(), 0);
}

TEST_F(Participants, TransferAsksForTheNewOwnerAndSendsTheRequestToTheStoreService) {
  openAs(kOwnerEmail);
  fire("transferOwnership");
  ASSERT_EQ(app.session.overlays().alerts().size(), 1u);
  EXPECT_EQ(topAlert().options.header, "Select the new store owner");
  EXPECT_EQ(topAlert().options.message, "You will no longer own the store");
  std::vector<std::string> choices;
  for (const auto& input : topAlert().options.inputs) choices.push_back(input.label);
  // The owner is not among the choices, and the rest appear in the order of the member list.
  EXPECT_EQ(choices, (std::vector<std::string>{kOtieno, kAkinyi}));

  // Confirming without a choice is answered with an explanation and sends nothing, which the
  // request counter confirms below.
  app.session.overlays().pressAlertButton("Okay");
  EXPECT_EQ(topAlert().options.header, "No user selected");
  EXPECT_EQ(topAlert().options.message, "You must select user to continue");
  app.session.overlays().pressAlertButton("okay");
  EXPECT_EQ(service.requests(), 0);

  fire("transferOwnership");
  // Fired on the session and not through the page helper, because the radio buttons belong to the
  // alert.
  app.session.fire("alertRadio", kAkinyi);
  app.session.overlays().pressAlertButton("Okay");
  // Read straight after the press, before any answer can be awaited; the indicator covers the time
  // in which the service works.
  EXPECT_EQ(app.session.overlays().loadings().back().options.message, "Please wait...");
  const std::string sent = "we have sent confirmation link to your email, kindly click the link to confirm within 30 minutes";
  ASSERT_TRUE(runUntil(app, [&] {
    const auto& alerts = app.session.overlays().alerts();
    return !alerts.empty() && alerts.back().options.message == sent;
  })) << app.session.overlays().alerts().back().options.message;
  EXPECT_TRUE(app.session.overlays().loadings().empty());
  // The transfer exists so far only as a stored request carrying the chosen address; the member
  // list still names the old owner.
  const auto requests = app.store().query(cloud::Query(service::kOwnerChangeRequests));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(field(requests[0].data(), "newAdminEmail"), kAkinyi);
  EXPECT_EQ(storedMember(0)["owner"], true) << "nothing changes before the owner confirms";
}

TEST_F(Participants, AFailedTransferShowsTheServiceError) {
  // Replaces the service's answer for this one path with a failure, so the page's handling is
  // tested without a real fault.
  service.script("/v1/change_owner", [](const http::HttpRequest&) {
    return http::HttpResponse::json(500, Json{{"error", "Store service unavailable"}});
  });
  openAs(kOwnerEmail);
  fire("transferOwnership");
  app.session.fire("alertRadio", kOtieno);
  app.session.overlays().pressAlertButton("Okay");
  ASSERT_TRUE(runUntil(app, [&] {
    const auto& alerts = app.session.overlays().alerts();
    return !alerts.empty() && alerts.back().options.message == "Store service unavailable";
  }));
  // The indicator has to end on a failure too, or the page would stay covered after the error is
  // read.
  EXPECT_TRUE(app.session.overlays().loadings().empty());
}

TEST(ParticipantsRoute, TheShellShowsThePageWithItsChips) {
  // Uses the whole shell in place of the small root above, so it covers what the other tests skip:
  // that the route leads to this page and shows its chips.
  AppFixture app;
  shell::AppRoot& root = startAppRoot(app, "/settings/participants");
  signInToStore(app, root);
  const std::string html = app.session.html();
  EXPECT_NE(html.find("<app-participants"), std::string::npos);
  EXPECT_NE(html.find("Transfer store ownership"), std::string::npos);
  EXPECT_NE(html.find("Add Participant"), std::string::npos);
  EXPECT_NE(html.find("/assets/person.svg"), std::string::npos);
}

TEST_F(Participants, TheNewMembersPhoneIsTypedOnTheNumericKeyboard) {
  openAs(kOwnerEmail);
  fire("addParticipant");
  EXPECT_TRUE(opensNumericKeyboard(html(), "data-bind=\"phone\"", "tel"));
}

}  // namespace
}  // namespace vendrika::testing
