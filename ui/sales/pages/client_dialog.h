#pragma once
// " Select or add client info ": the client a bill's credit goes to. Lists the store's clients,
// or those matching "Search Client" best first; a client's chip shows it for " Select ", and
// " Add client " adds one (a client with the same phone or national id is offered instead).
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"

#include <functional>
#include <memory>
#include <string>

namespace vendrika {

class ClientDialog : public runtime::Component {
 public:
  struct Host {
    std::function<void(const Json& client)> selected;  // `selectClient`
    std::function<void()> closed;
  };
  ClientDialog(runtime::Session& session, StoreContext& store, Host host);
  ~ClientDialog() override { *alive_ = false; }
  void render(runtime::Html& html) override;

  // ---- operations ----
  void pickClient(const std::string& clientId);
  void saveClient();

 private:
  enum class Popover { None, Client, Form };
  void renderPopover(runtime::Html& html);

  StoreContext& store_;
  Host host_;
  std::string clientSearchTerm_;
  Popover popover_ = Popover::None;
  Json client_;  // the client picked, found as a duplicate or just added
  std::string name_, phone_, nationalID_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vendrika
