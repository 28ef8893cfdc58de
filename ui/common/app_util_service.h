#pragma once
// AppUtilService: the dialogs of a session (alerts, toasts, loading indicators), the barcode
// scan, the page-state signal of the lock screen, and the small shared functions, in one place
// every page reaches through StoreContext (`store.corvane`).
#include "ui/common/record.h"
#include "ui/runtime/event_stream.h"
#include "ui/runtime/overlays.h"
#include "ui/runtime/session.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vendrika {

struct ScanResult {
  std::string rawValue;
};

class AppUtilService {
 public:
  explicit AppUtilService(runtime::Session& session) : session_(session) {}

  // Shows an alert; its style class is always "normal", whatever the options say. While a page
  // scope is set, the alert belongs to that page: its buttons do nothing once the page is gone.
  int presentAlert(runtime::AlertOptions options);
  // The page shown now; its alerts lose their handlers when it goes. Null for none.
  void setPageScope(std::shared_ptr<const bool> page) { pageScope_ = std::move(page); }
  int presentToast(runtime::ToastOptions options);
  // A loading indicator; dismiss it with dismissLoading(id).
  int presentLoading(runtime::LoadingOptions options);
  void dismissLoading(int id);

  // Sends the current route URL on saveUserObservable (the lock screen keeps it per user).
  void saveUserState();
  runtime::EventStream<std::string> saveUserObservable;

  // Camera permission: true when "granted" or "limited" (browsers that cannot tell answer
  // "prompt", which the capture itself then asks).
  void requestPermissions(std::function<void(bool granted)> onAnswer);
  // Asks the camera permission and, refused, shows "Permission denied"; otherwise lets the
  // user take a picture and gives the first barcode found in it (nullopt when none).
  void scan(std::function<void(std::optional<ScanResult>)> onResult);
  // Scrolls the element matched by `selector` to the top along the easeInOutQuad curve.
  void scrollToTop(const std::string& selector, int durationMs);

  runtime::Session& session() const { return session_; }

 private:
  runtime::Session& session_;
  std::shared_ptr<const bool> pageScope_;
};

}  // namespace vendrika
