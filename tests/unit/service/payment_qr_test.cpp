#include "service/payment_qr.h"

#include "tests/unit/service/service_fixture.h"
#include "ui/common/base64.h"
#include "ui/common/barcode_reader.h"

namespace vendrika::service::testing {
namespace {

class PaymentQrTest : public ServiceTest {
 protected:
  PaymentQrTest() : storeId(createStore("owner@duka.co.ke")) { addMember(storeId, "cashier@duka.co.ke", 1); }

  http::HttpResponse setShortCode(const std::string& code, const std::string& kind, const std::string& id = "") {
    return post("/v1/set_payment_shortcode", Json{{"storeID", id.empty() ? storeId : id}, {"shortCode", code}, {"kind", kind}},
                "owner@duka.co.ke");
  }
  http::HttpResponse qr(double total, const std::string& caller = "cashier@duka.co.ke") {
    return post("/v1/gen_store_qr_code", Json{{"storeID", storeId}, {"invoiceNo", "BAXQ2K"}, {"total", total}}, caller);
  }

  std::string storeId;
};

TEST_F(PaymentQrTest, TheCodeAsksForTheBalanceOnTheStoresNumber) {
  ASSERT_EQ(setShortCode("5123456", "till").status, 200);
  const Json admins = storeAdmins(storeId);
  EXPECT_EQ(admins["mpesaShortCode"], "5123456");
  EXPECT_EQ(admins["mpesaShortCodeKind"], "till");
  EXPECT_EQ(admins["mpesaQRCodeActive"], true);

  const auto response = qr(1250.5);
  ASSERT_EQ(response.status, 200) << response.body;
  const Json result = answer(response);
  EXPECT_EQ(result["statusCode"], 200);
  const auto png = util::decodeBase64(result["body"]["QRCode"].get<std::string>());
  ASSERT_TRUE(png);
  EXPECT_EQ(png->substr(1, 3), "PNG");
  const auto content = util::decodeBarcodeFromImageBytes(*png);
  ASSERT_TRUE(content);
  EXPECT_EQ(Json::parse(*content),
            (Json{{"TrxCode", "BG"}, {"CPI", "5123456"}, {"RefNo", "BAXQ2K"}, {"Amount", 1250.5}, {"MerchantName", "Duka duka_one"}}));
}

TEST_F(PaymentQrTest, PayBillRequestsCarryTheInvoiceAsAccount) {
  EXPECT_EQ(paymentRequestText("paybill", "247247", "AB12", 800, "Duka"),
            R"({"TrxCode":"PB","CPI":"247247","RefNo":"AB12","Amount":800,"MerchantName":"Duka"})");
  EXPECT_EQ(paymentRequestText("till", "5123456", "AB12", 0.1 + 0.2, "Duka"),
            R"({"TrxCode":"BG","CPI":"5123456","RefNo":"AB12","Amount":0.30000000000000004,"MerchantName":"Duka"})");
}

TEST_F(PaymentQrTest, AStoreWithoutANumberGetsAnErrorStatus) {
  const auto response = qr(100);
  EXPECT_EQ(response.status, 409);
  EXPECT_EQ(answer(response)["error"], "This store has no M-Pesa till or pay-bill number");
}

TEST_F(PaymentQrTest, ShortCodesAreCheckedAndBelongToOneStore) {
  struct Case {
    const char* code;
    const char* kind;
    const char* error;
  };
  const Case refused[] = {
      {"1234", "till", "A till or pay-bill number has 5 to 7 digits"},
      {"12345678", "till", "A till or pay-bill number has 5 to 7 digits"},
      {"12a456", "till", "A till or pay-bill number has 5 to 7 digits"},
      {"123456", "bank", "The kind must be \"till\" or \"paybill\""},
  };
  for (const Case& c : refused) {
    const auto response = setShortCode(c.code, c.kind);
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(answer(response)["error"], c.error);
  }
  EXPECT_FALSE(storeAdmins(storeId).contains("mpesaShortCode"));

  ASSERT_EQ(setShortCode("600100", "paybill").status, 200);
  ASSERT_EQ(setShortCode("600100", "till").status, 200) << "the store may set the number it holds again";
  EXPECT_EQ(storeAdmins(storeId)["mpesaShortCodeKind"], "till");
  // Another store's owner cannot take the number, and would receive its payments if they could.
  const std::string other = createStore("rival@shop.co.ke", "rival");
  const auto taken = post("/v1/set_payment_shortcode", Json{{"storeID", other}, {"shortCode", "600100"}, {"kind", "till"}},
                          "rival@shop.co.ke");
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(answer(taken)["error"], "This number belongs to another store");
  EXPECT_FALSE(storeAdmins(other).contains("mpesaShortCode"));

  // Moving to a new number frees the old one.
  ASSERT_EQ(setShortCode("600200", "paybill").status, 200);
  EXPECT_FALSE(store->get("paymentShortCodes", "600100").exists);
  EXPECT_EQ(store->get("paymentShortCodes", "600200").data()["storeID"], storeId);
  EXPECT_EQ(post("/v1/set_payment_shortcode", Json{{"storeID", other}, {"shortCode", "600100"}, {"kind", "till"}},
                 "rival@shop.co.ke")
                .status,
            200);
}

}  // namespace
}  // namespace vendrika::service::testing
