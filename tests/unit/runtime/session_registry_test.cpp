// Sessions resume within the grace period for the same device only, and end after it.
#include "src/server/session_registry.h"
#include "ui/runtime/test_session.h"

#include <gtest/gtest.h>

using namespace vendrika;
using namespace vendrika::runtime;

namespace {
class Page : public Component {
 public:
  explicit Page(Session& s) : Component(s) {}
  void render(Html& h) override { h.el("p", {}, "page"); }
};
}  // namespace

TEST(SessionRegistry, ResumesForTheSameDeviceWithinTheGracePeriod) {
  ManualClock clock;
  server::SessionRegistry registry(clock, "http://127.0.0.1:1", 30000);
  registry.setRootFactory([](Session& s) { return std::make_unique<Page>(s); });
  std::vector<std::string> sent;
  auto sender = [&](std::string m) { sent.push_back(std::move(m)); };
  ClientInfo phone{"device-a", "10.0.0.2", ""}, other{"device-b", "10.0.0.3", ""};

  std::string id = registry.connect("", phone, "/sale", 400, sender).id();
  clock.settle();
  registry.disconnect(id);
  clock.advance(29999);
  EXPECT_EQ(registry.connect(id, phone, "/sale", 400, sender).id(), id);
  // An attached session is not handed to a second connection, nor to another device.
  EXPECT_NE(registry.connect(id, phone, "/sale", 400, sender).id(), id);
  registry.disconnect(id);
  EXPECT_NE(registry.connect(id, other, "/sale", 400, sender).id(), id);
  clock.advance(30000);
  EXPECT_NE(registry.connect(id, phone, "/sale", 400, sender).id(), id);
}

TEST(SessionRegistry, TransfersAreOneTime) {
  ManualClock clock;
  server::SessionRegistry registry(clock, "http://127.0.0.1:1");
  std::string got;
  std::string up = registry.offerUpload("s1", [&](std::string bytes, std::string) { got = bytes; });
  http::HttpRequest post{"POST", up, {}, {{"content-type", "text/csv"}}, "a,b", ""};
  // The server asks before it reads a body: only an offered address takes one.
  EXPECT_FALSE(registry.uploadRefusal("POST", up));
  EXPECT_EQ(registry.uploadRefusal("PUT", up)->status, 405);
  EXPECT_EQ(registry.uploadRefusal("POST", "/upload/made-up")->status, 404);
  EXPECT_FALSE(registry.uploadRefusal("POST", "/v1/add-store")) << "not an upload address";
  EXPECT_EQ(registry.serveTransfer(post)->status, 200);
  EXPECT_EQ(got, "a,b");
  EXPECT_EQ(registry.uploadRefusal("POST", up)->status, 404);
  EXPECT_EQ(registry.serveTransfer(post)->status, 404);
  std::string down = registry.offerDownload("s1", "xlsx-bytes", "report \"1\".xlsx", "application/octet-stream");
  http::HttpRequest get{"GET", down, {}, {}, "", ""};
  auto response = registry.serveTransfer(get);
  EXPECT_EQ(response->body, "xlsx-bytes");
  EXPECT_EQ(response->headers[0].second, "attachment; filename=\"report _1_.xlsx\"");
  EXPECT_EQ(registry.serveTransfer(get)->status, 404);
}

// A phone's camera app easily takes longer than the grace period: the picture that arrives after
// its page ended finds no address, and nothing of the page runs.
TEST(SessionRegistry, AnUploadThatArrivesAfterItsSessionEndedIsRefused) {
  ManualClock clock;
  server::SessionRegistry registry(clock, "http://127.0.0.1:1", 30000);
  struct Camera : Component {
    explicit Camera(Session& s) : Component(s) {
      session().chooseFile("image/*", true, [this](std::string bytes, std::string) { picture = bytes; });
    }
    void render(Html& h) override { h.el("p", {}, picture); }
    std::string picture;
  };
  registry.setRootFactory([](Session& s) { return std::make_unique<Camera>(s); });
  std::vector<nlohmann::json> sent;
  auto& session = registry.connect("", {"device-a", "10.0.0.2", ""}, "/", 400,
                                   [&](std::string m) {
                                     for (auto& message : unpackMessages(m)) sent.push_back(std::move(message));
                                   });
  clock.settle();
  std::string url;
  for (const auto& m : sent)
    if (m.value("cmd", "") == "chooseFile") url = m["url"];
  ASSERT_FALSE(url.empty());
  ASSERT_EQ(registry.transfers(), 1u);

  registry.disconnect(session.id());
  clock.advance(30000);
  EXPECT_EQ(registry.size(), 0u);
  EXPECT_EQ(registry.transfers(), 0u);
  http::HttpRequest late{"POST", url, {}, {{"content-type", "image/jpeg"}}, "jpeg-bytes", ""};
  EXPECT_EQ(registry.serveTransfer(late)->status, 404);
}

// A chooser closed without a file sends an empty one: the page that asked to hear of it ends its
// flow, and a page that did not sees nothing, as before.
TEST(SessionRegistry, AnEmptyUploadIsAChooserClosedWithoutAFile) {
  ManualClock clock;
  server::SessionRegistry registry(clock, "http://127.0.0.1:1", 30000);
  struct Camera : Component {
    explicit Camera(Session& s) : Component(s) {
      session().chooseFile(
          "image/*", false, [this](std::string, std::string) { ++pictures; }, [this] { ++cancelled; });
      session().chooseFile("image/*", false, [this](std::string, std::string) { ++pictures; });
    }
    void render(Html& h) override { h.el("p", {}, std::to_string(pictures) + "/" + std::to_string(cancelled)); }
    int pictures = 0;
    int cancelled = 0;
  };
  Camera* camera = nullptr;
  registry.setRootFactory([&](Session& s) {
    auto made = std::make_unique<Camera>(s);
    camera = made.get();
    return made;
  });
  std::vector<std::string> urls;
  registry.connect("", {"device-a", "10.0.0.2", ""}, "/", 400, [&](std::string m) {
    for (const auto& message : unpackMessages(m))
      if (message.value("cmd", "") == "chooseFile") urls.push_back(message["url"]);
  });
  clock.settle();
  ASSERT_EQ(urls.size(), 2u);
  for (const auto& url : urls) {
    http::HttpRequest closed{"POST", url, {}, {}, "", ""};
    EXPECT_EQ(registry.serveTransfer(closed)->status, 200);
  }
  EXPECT_EQ(camera->pictures, 0);
  EXPECT_EQ(camera->cancelled, 1);
}

// Pages come and go by the thousand on a busy server: once their grace is over, every page, its
// timers and its one-time addresses are gone, round after round.
TEST(SessionRegistry, RoundsOfSessionsThatComeAndGoAreAllFreed) {
  static int alive = 0;
  struct CountedPage : Component {
    explicit CountedPage(Session& s) : Component(s) {
      ++alive;
      timer = session().setTimeout(60000, [] {});
      session().chooseFile("image/*", false, [](std::string, std::string) {});
    }
    ~CountedPage() override { --alive; }
    void render(Html& h) override { h.el("p", {}, "page"); }
    Timer timer;
  };
  ManualClock clock;
  server::SessionRegistry registry(clock, "http://127.0.0.1:1", 30000);
  registry.setRootFactory([](Session& s) { return std::make_unique<CountedPage>(s); });
  for (int round = 0; round < 3; ++round) {
    std::vector<std::string> ids;
    for (int i = 0; i < 500; ++i)
      ids.push_back(registry.connect("", {"device-" + std::to_string(i), "10.0.0.2", ""}, "/", 400,
                                     [](std::string) {}).id());
    clock.settle();
    EXPECT_EQ(alive, 500);
    for (const auto& id : ids) registry.disconnect(id);
    clock.advance(30000);
    EXPECT_EQ(registry.size(), 0u) << "round " << round;
    EXPECT_EQ(registry.transfers(), 0u) << "round " << round;
    EXPECT_EQ(alive, 0) << "round " << round;
  }
}
