#pragma once
// The store service's endpoint paths, named once for the service that mounts them and for the
// pages that call them through the store-service client (whose base address comes first).
namespace vendrika::endpoints {

inline constexpr const char* addStoreUrl = "/v1/add-store";
inline constexpr const char* changeOwnerApiUrl = "/v1/change_owner";
inline constexpr const char* getMpesaQR = "/v1/gen_store_qr_code";
inline constexpr const char* setPaymentShortCodeUrl = "/v1/set_payment_shortcode";
inline constexpr const char* provePaymentShortCodeUrl = "/v1/prove_payment_shortcode";
inline constexpr const char* welcomeUrl = "/v2/send_email";
inline constexpr const char* addUserToDeviceApiUrl = "/sms/add-user-to-device";
inline constexpr const char* cleanDataUrl = "/v1/data_cleaning";

}  // namespace vendrika::endpoints
