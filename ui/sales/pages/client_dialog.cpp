/*
 * Lets the user find a client or add one, and passes the chosen client to the host. `popover_`
 * decides what lies over the list: nothing, the form for a new client, or the details of
 * `client_`. Picking a chip and saving the form both set `client_` and lead to the details, and
 * the host hears of the client only when it is confirmed there. Cancelling the popover returns to
 * the list, while closing the dialog reports no client.
 */
#include "ui/sales/pages/client_dialog.h"

#include "ui/catalogue/text_map.h"
#include "ui/kit/alert_text.h"
#include "ui/sales/clients.h"
#include "ui/sales/pages/bill_dialog_parts.h"

#include <exception>

namespace vendrika {

using runtime::Event;
using runtime::Html;

namespace {
constexpr int kToastMs = 2000;
}  // namespace

ClientDialog::ClientDialog(runtime::Session& session, StoreContext& store, Host host)
    : Component(session), store_(store), host_(std::move(host)) {
  bindField("clientSearchTerm", clientSearchTerm_);
  bindField("name", name_);
  bindField("phone", phone_);
  bindField("nationalID", nationalID_);
  handle("pickClient", [this](const Event& e) { pickClient(e.arg); });
  // The inputs are cleared on opening, not on closing, so the form starts empty even after an
  // earlier one was cancelled half filled.
  handle("addClient", [this](const Event&) {
    name_.clear();
    phone_.clear();
    nationalID_.clear();
    popover_ = Popover::Form;
  });
  handle("closePopover", [this](const Event&) { popover_ = Popover::None; });
  handle("saveClient", [this](const Event&) { saveClient(); });
  handle("selectClient", [this](const Event&) {
    // Without a client picked or saved there is nothing to hand over, so the event is ignored.
    if (client_.is_null()) return;
    auto selected = host_.selected;  // the host destroys this dialog
    if (selected) selected(client_);
  });
  handle("closeClients", [this](const Event&) {
    auto closed = host_.closed;
    if (closed) closed();
  });
}

// An id that is no longer among the store's clients changes nothing, and the popover stays as it
// was.
void ClientDialog::pickClient(const std::string& clientId) {
  for (const Json& client : store_.allClients())
    if (text(client, "id") == clientId) {
      client_ = client;
      popover_ = Popover::Client;
    }
}

void ClientDialog::saveClient() {
  // The inputs are checked before the loading notice appears, so a refused form stays open with
  // what was typed.
  if (const auto error = newClientError(name_, phone_)) {
    store_.corvane.presentToast({*error, "", "top", kToastMs, "danger"});
    return;
  }
  const int loading = store_.corvane.presentLoading({"Saving client ...", 9000, "corvane-loading"});
  try {
    // The qualified name is needed: inside the class, plain saveClient finds the member function,
    // which hides the free one.
    const SavedClient saved = vendrika::saveClient(store_.documents(), store_.actingContext(), name_, phone_, nationalID_);
    // The notice is dismissed on both paths, here and in the catch block, before anything else is
    // presented.
    store_.corvane.dismissLoading(loading);
    // A duplicate is not a failure: its message is shown, and the dialog still goes on to the
    // details of the client that came back.
    if (!saved.duplicate.empty()) store_.corvane.presentToast({saved.duplicate, "", "top", kToastMs, "danger"});
    client_ = saved.client;
    popover_ = Popover::Client;
  } catch (const std::exception& e) {
    // `client_` and `popover_` are untouched when saving throws, so the form is still there with
    // its inputs for another try.
    store_.corvane.dismissLoading(loading);
    kit::presentAlertText(store_.corvane, {"\xF0\x9F\x98\x94", "Error saving client", e.what(), {"OK"}});
  }
}

void ClientDialog::renderPopover(Html& html) {
  html.el("div", {{"class", "popover-backdrop"}, runtime::on("click", "closePopover")});
  html.el("div", {{"class", "popover client-popover"}, {"role", "dialog"}}, [&] {
    if (popover_ == Popover::Client) {
      html.el("p", {}, "Name: " + text(client_, "name"));
      html.el("p", {}, "Phone: " + text(client_, "phone"));
      html.el("p", {}, "ID: " + text(client_, "nationalID"));
      billDialogButtons(html, "Cancel", "closePopover", "Select ", "selectClient");
      // The details and the form share this popover frame; returning here keeps the form's inputs
      // from being drawn below the details.
      return;
    }
    const auto input = [&](const char* label, const char* name, const std::string& value, const runtime::Attrs& kind) {
      html.el("label", {}, [&] {
        html.text(label);
        runtime::Attrs attrs = runtime::binding(name, value);
        // The binding carries the name and current value, and the attributes of the input's kind
        // are added after it, so one helper draws both the text and the digit inputs.
        attrs.insert(attrs.end(), kind.begin(), kind.end());
        html.el("input", attrs);
      });
    };
    const runtime::Attrs plainText{{"type", "text"}};
    input("Name:", "name", name_, plainText);
    input("Phone:", "phone", phone_, runtime::digitsOnly("tel"));
    input("ID no.:", "nationalID", nationalID_, plainText);
    billDialogButtons(html, "Cancel", "closePopover", "Save", "saveClient");
  });
}

void ClientDialog::render(Html& html) {
  billDialog(html, "client-dialog", " Select or add client info ", "closeClients", [&] {
    runtime::Attrs search = runtime::binding("clientSearchTerm", clientSearchTerm_, 300);
    search.push_back({"type", "search"});
    search.push_back({"placeholder", "Search Client"});
    html.el("input", search);
    html.el("button", {{"class", "chip color-corvane"}, {"type", "button"}, runtime::on("click", "addClient")}, " Add client ");
    const auto chip = [&](const Json& client) {
      // Each chip is keyed by the client's id, so that it keeps its identity when a search
      // reorders or shortens the list.
      html.keyed(text(client, "id"), [&] {
        html.el("button", {{"class", "chip client-chip"}, {"type", "button"}, runtime::on("click", "pickClient"),
                           runtime::arg(text(client, "id"))},
                [&] {
                  html.el("span", {}, "Name: " + text(client, "name"));
                  html.el("span", {}, "Phone:" + text(client, "phone"));
                  html.el("span", {}, "ID:" + text(client, "nationalID"));
                });
      });
    };
    const RecordList clients = store_.allClients();
    if (clientSearchTerm_.empty())
      for (const Json& client : clients) chip(client);
    else {
      // The map points into `clients`, which is const and outlives it, so the pointers stay valid
      // while the chips are drawn.
      TextMap<const Json*> byId;
      for (const Json& client : clients) byId.emplace(text(client, "id"), &client);
      // The search returns ids, and the chips follow their order rather than the order of the
      // list; an id without a client in the list is skipped.
      for (const std::string& id : searchClient(clients, clientSearchTerm_))
        if (auto found = byId.find(id); found != byId.end()) chip(*found->second);
    }
    if (popover_ != Popover::None) renderPopover(html);
  });
}

}  // namespace vendrika
