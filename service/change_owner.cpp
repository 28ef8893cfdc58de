/*
 * Keeps a pending change of owner in a stored record and carries it out when the mailed link is
 * confirmed. requestOwnerChange checks the caller and the chosen member, stores the record under
 * the hash of a fresh token and mails the token itself. showOwnerChange and confirmOwnerChange
 * both start at pendingChange, which finds the record from the token and tests it against the
 * store's members as they are now. Showing the page writes nothing; confirming writes the member
 * list and then marks the record used.
 */
#include "service/change_owner.h"

#include "service/store_access.h"
#include "ui/cloud/crypto.h"
#include "ui/cloud/plain_page.h"
#include "ui/runtime/html.h"

namespace vendrika::service {

namespace {

// What pendingChange read while checking, handed on so that its callers act on the data that was
// checked instead of reading it again. The id is also the record's key, which confirmOwnerChange
// needs to mark it used.
struct PendingChange {
  std::string id;  // hash of the token
  Json request;
  Json storeAdmins;
};

using runtime::Html;

http::HttpResponse notice(int status, std::string_view title, std::string_view message) {
  return cloud::plainPage(status, title, [&](Html& html) { html.el("p", {}, message); });
}

// Finds the request behind a token and checks that it can still be carried out; on failure
// `refusal` holds the page to show and nothing has changed.
std::optional<PendingChange> pendingChange(StoreServiceContext& context, const std::string& token,
                                           http::HttpResponse& refusal) {
  // Malformed text is turned away before any hashing or database read, with the same page an
  // unknown token gets.
  if (!cloud::isBase64UrlText(token)) {
    refusal = notice(404, "Link not valid", "This confirmation link is not valid.");
    return std::nullopt;
  }
  // Must be the same hash requestOwnerChange used as the key, or no link would ever find its
  // record.
  const std::string id = cloud::sha256Hex(token);
  const cloud::Document request = context.store.get(kOwnerChangeRequests, id);
  if (!request.exists) {
    refusal = notice(404, "Link not valid", "This confirmation link is not valid.");
    return std::nullopt;
  }
  // Tested before the expiry, so a link that was used and has since run out is still reported as
  // used.
  if (flag(request.data(), "used")) {
    refusal = notice(410, "Link already used", "This confirmation link has already been used. Nothing was changed.");
    return std::nullopt;
  }
  // The last millisecond counts as valid: a request made at 1,000,000 expires at 2,800,000, is
  // accepted at exactly that time and refused at 2,800,001.
  if (context.clock() > num(request.data(), "expiresAt")) {
    refusal = notice(410, "Link expired",
                     "This confirmation link has expired. Nothing was changed; ask for a new one from the participants page.");
    return std::nullopt;
  }
  const cloud::Document storeAdmins = context.store.get(kStoresAdmins, text(request.data(), "storeID"));
  const std::string ownerEmail = text(request.data(), "ownerEmail");
  // Null when the store is gone or the address is no longer a member; the condition below relies
  // on its order to stop before using either.
  const Json* newOwner = storeAdmins.exists ? findAdmin(storeAdmins.data(), text(request.data(), "newAdminEmail")) : nullptr;
  // Up to 30 minutes may lie between asking and confirming. The asker must still own the store,
  // and the address must still belong to the member with the same id, so an address removed and
  // added again under another id is refused.
  if (!storeAdmins.exists || !isOwner(storeAdmins.data(), ownerEmail) || !newOwner ||
      field(*newOwner, "id") != field(request.data(), "newAdminId")) {
    refusal = notice(409, "Cannot change owner",
                     "The store's members have changed since this link was sent. Nothing was changed.");
    return std::nullopt;
  }
  return PendingChange{id, request.data(), storeAdmins.data()};
}

// Says the same as the plain text built in requestOwnerChange. Both spell out 30 minutes, so a
// change of kOwnerChangeLifetimeMs has to be made in both wordings too.
std::string mailHtml(const std::string& newOwnerEmail, const std::string& storeName, const std::string& link) {
  Html html;
  html.el("p", {}, [&] {
    html.text("You asked to make ").el("b", {}, newOwnerEmail).text(" the owner of the store ").el("b", {}, storeName);
    html.text(". You will no longer own it.");
  });
  html.el("p", {}, [&] { html.el("a", {{"href", link}}, "Confirm the change").text(" within 30 minutes."); });
  html.el("p", {}, "If you did not ask for this, ignore this message and nothing will change.");
  return html.take();
}

// Takes the token from a form body without undoing percent-encoding, which base64url text does not
// need. In "a=1&token=abc" the first pair ends at 3, the second starts at 4 and yields "abc". The
// first token wins; without one the result is empty.
std::string formToken(const std::string& body) {
  constexpr std::string_view kKey = "token=";
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    std::string_view pair(body.data() + start, end - start);
    if (pair.substr(0, kKey.size()) == kKey) return std::string(pair.substr(kKey.size()));
    start = end + 1;
  }
  return {};
}

}  // namespace

http::HttpResponse requestOwnerChange(StoreServiceContext& context, const ServiceCall& call) {
  const std::string& storeId = textField(objectField(call.body, "store"), "id");
  const Json& newAdmin = objectField(call.body, "newAdmin");
  const std::string& newAdminEmail = textField(objectField(newAdmin, "details"), "email");
  if (!field(newAdmin, "id").is_number()) invalidField("newAdmin.id");

  // The stored members decide from here on; the member record in the body only names whom the
  // caller chose, and its id must match the stored one.
  const Json storeAdmins = ownedStore(context, storeId, call.caller);
  const Json* member = findAdmin(storeAdmins, newAdminEmail);
  if (!member || field(*member, "id") != field(newAdmin, "id"))
    throw ServiceError(400, "The chosen user is not a member of this store");
  if (flag(*member, "owner")) throw ServiceError(400, "The chosen user already owns this store");

  const std::string token = cloud::randomToken();
  const int64_t now = context.clock();
  // Stored before the mail goes out, so the link works as soon as it arrives. The new owner's
  // address is kept in lower case because confirmOwnerChange compares it with lower-cased member
  // addresses.
  context.store.set(kOwnerChangeRequests, cloud::sha256Hex(token),
                    Json{{"storeID", storeId},
                         {"ownerEmail", call.caller.email},
                         {"newAdminId", field(*member, "id")},
                         {"newAdminEmail", lowerCase(newAdminEmail)},
                         {"time", now},
                         {"expiresAt", now + kOwnerChangeLifetimeMs},
                         {"used", false}});

  // kConfirmOwnerChangePath begins with a slash, so slashes at the end of the base would double
  // it.
  std::string base = context.publicUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string link = base + kConfirmOwnerChangePath + "?token=" + token;
  const std::string storeName = text(storeAdmins, "name");
  const std::string newOwnerEmail = lowerCase(newAdminEmail);
  context.mailer.send(cloud::MailMessage{
      call.caller.email, "Confirm the change of your store's owner",
      "You asked to make " + newOwnerEmail + " the owner of the store " + storeName +
          ". You will no longer own it.\n\nTo confirm, open this link within 30 minutes:\n" + link +
          "\n\nIf you did not ask for this, ignore this message and nothing will change.\n",
      mailHtml(newOwnerEmail, storeName, link)});
  return http::HttpResponse::json(200, Json{{"sent", true}});
}

http::HttpResponse showOwnerChange(StoreServiceContext& context, const http::HttpRequest& request) {
  auto token = request.query.find("token");
  http::HttpResponse refusal;
  const auto change = pendingChange(context, token == request.query.end() ? std::string() : token->second, refusal);
  if (!change) return refusal;
  // Opening the link only asks: mail scanners that follow links must not change the owner.
  return cloud::plainPage(200, "Change the store's owner", [&](Html& html) {
    html.el("p", {}, "Make " + text(change->request, "newAdminEmail") + " the owner of " +
                         text(change->storeAdmins, "name") + "? You will stay a member but no longer own the store.");
    // The relative action resolves to the path this page was opened at, so the form posts back
    // there with the token in its body.
    html.el("form", {{"method", "post"}, {"action", "confirm"}}, [&] {
      html.el("input", {{"type", "hidden"}, {"name", "token"}, {"value", token->second}});
      html.el("button", {{"type", "submit"}}, "Confirm");
    });
  });
}

http::HttpResponse confirmOwnerChange(StoreServiceContext& context, const http::HttpRequest& request) {
  http::HttpResponse refusal;
  // Everything is checked again, since the link may have expired or been used, or the members
  // changed, while the page was open.
  const auto change = pendingChange(context, formToken(request.body), refusal);
  if (!change) return refusal;

  const std::string newOwnerEmail = text(change->request, "newAdminEmail");
  Json members = field(change->storeAdmins, "adminsDetails");
  for (Json& member : members) {
    const bool becomesOwner = lowerCase(text(field(member, "details"), "email")) == newOwnerEmail;
    // Touches just the new owner and whoever is flagged owner. With A owning and B chosen, A turns
    // false, B turns true, and a member C without the flag stays as stored.
    if (becomesOwner || flag(member, "owner")) member["owner"] = becomesOwner;
  }
  const std::string storeId = text(change->request, "storeID");
  // The members are written first: should marking the record fail, the link is still refused
  // afterwards, because the asker no longer owns the store.
  context.store.update(kStoresAdmins, storeId, {cloud::FieldChange::set("adminsDetails", members)});
  context.store.update(kOwnerChangeRequests, change->id,
                       {cloud::FieldChange::set("used", true), cloud::FieldChange::set("usedAt", context.clock())});
  return notice(200, "Owner changed",
                newOwnerEmail + " now owns " + text(change->storeAdmins, "name") + ".");
}

}  // namespace vendrika::service
