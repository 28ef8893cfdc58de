/*
 * Passes dialog, picture and scroll requests on to the session, adding page ownership to alerts
 * and the steps of a barcode scan. A scan runs through callbacks: the client answers the
 * permission question, a picture is chosen, and its bytes are decoded for the caller.
 */
#include "ui/common/app_util_service.h"

#include "ui/common/barcode_reader.h"

namespace vendrika {

int AppUtilService::presentAlert(runtime::AlertOptions options) {
  options.cssClass = "normal";
  // An alert that already has an owner keeps it; the page scope is only filled in where none was
  // set.
  if (pageScope_ && !options.owned) {
    options.owner = pageScope_;
    options.owned = true;
  }
  return session_.overlays().presentAlert(std::move(options));
}

int AppUtilService::presentToast(runtime::ToastOptions options) {
  return session_.overlays().presentToast(std::move(options));
}

int AppUtilService::presentLoading(runtime::LoadingOptions options) {
  return session_.overlays().presentLoading(std::move(options));
}

void AppUtilService::dismissLoading(int id) { session_.overlays().dismissLoading(id); }

void AppUtilService::saveUserState() { saveUserObservable.emit(session_.router().url()); }

void AppUtilService::requestPermissions(std::function<void(bool)> onAnswer) {
  session_.askClient("permission", {{"name", "camera"}}, [onAnswer = std::move(onAnswer)](bool ok, const nlohmann::json& v) {
    // An answer that is not text becomes empty, which matches no accepted state and so counts as a
    // refusal.
    const std::string state = v.is_string() ? v.get<std::string>() : "";
    onAnswer(ok && (state == "granted" || state == "limited" || state == "prompt"));
  });
}

void AppUtilService::scan(std::function<void(std::optional<ScanResult>)> onResult) {
  // The lambda is mutable so that onResult can be moved on into the picture callback.
  requestPermissions([this, onResult = std::move(onResult)](bool granted) mutable {
    // On a refusal the alert is the only response: onResult is not called.
    if (!granted) {
      runtime::AlertOptions alert;
      alert.header = "Permission denied";
      alert.message = "Please grant camera permission to use the barcode scanner.";
      alert.buttons.push_back({"OK", "", nullptr});
      presentAlert(std::move(alert));
      return;
    }
    session_.chooseFile("image/*", true, [onResult = std::move(onResult)](std::string bytes, std::string) {
      auto text = util::decodeBarcodeFromImageBytes(bytes);
      onResult(text ? std::optional<ScanResult>(ScanResult{*text}) : std::nullopt);
    });
  });
}

void AppUtilService::scrollToTop(const std::string& selector, int durationMs) {
  session_.scrollToTop(selector, durationMs);
}

}  // namespace vendrika
