/*
 * These tests post to the short-code and QR-code routes through the fixture's router and check the
 * status, the error text and the documents left in the store. A test that needs Daraja points the
 * context at a FakeDaraja first and then calls remount(), since the fixture's constructor has
 * already mounted the routes.
 */
#include "service/payment_qr.h"

#include "tests/unit/service/fake_daraja.h"
#include "tests/unit/service/service_fixture.h"

namespace vendrika::service::testing {
namespace {

class PaymentQrTest : public ServiceTest {
 protected:
  // The store must exist before the cashier can join it. The cashier is a plain member, so by
  // default qr() asks as someone who is not the owner.
  PaymentQrTest() : storeId(createStore("owner@duka.co.ke")) { addMember(storeId, "cashier@duka.co.ke", 1); }

  // An empty `id` means the fixture's own store. The caller is the first store's owner whatever
  // the id, so requests by the rival owner are posted directly.
  http::HttpResponse setShortCode(const std::string& code, const std::string& kind, const std::string& id = "") {
    return post("/v1/set_payment_shortcode", Json{{"storeID", id.empty() ? storeId : id}, {"shortCode", code}, {"kind", kind}},
                "owner@duka.co.ke");
  }
  http::HttpResponse qr(double total, const std::string& caller = "cashier@duka.co.ke") {
    return post("/v1/gen_store_qr_code", Json{{"storeID", storeId}, {"invoiceNo", "BAXQ2K"}, {"total", total}}, caller);
  }

  std::string storeId;
};

TEST_F(PaymentQrTest, AStoreWithoutANumberGetsAnErrorStatus) {
  FakeDaraja daraja;
  context.daraja = std::make_shared<DarajaClient>(daraja.settings());
  remount();
  const auto response = qr(100);
  EXPECT_EQ(response.status, 409);
  EXPECT_EQ(answer(response)["error"], "This store has no M-Pesa till or pay-bill number");
  // The refusal comes before any request goes out to Daraja.
  EXPECT_TRUE(daraja.requests().empty());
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
  // These refusals are checked before this test sets up its Daraja client: four digits, eight
  // digits, a letter among digits, and an unknown kind.
  for (const Case& c : refused) {
    const auto response = setShortCode(c.code, c.kind);
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(answer(response)["error"], c.error);
  }
  EXPECT_FALSE(storeAdmins(storeId).contains("mpesaShortCode"));

  // M-Pesa's acceptance of the registration proves the number the store's.
  FakeDaraja daraja;
  context.daraja = std::make_shared<DarajaClient>(daraja.settings());
  remount();
  ASSERT_EQ(setShortCode("600100", "paybill").status, 200);
  EXPECT_EQ(storeAdmins(storeId)["mpesaShortCodeKind"], "paybill");
  EXPECT_EQ(storeAdmins(storeId)["mpesaQRCodeActive"], true);
  // Only the kind differs from the call before, so the store's own claim on 600100 must not count
  // as a conflict.
  ASSERT_EQ(setShortCode("600100", "till").status, 200) << "the store may set the number it holds again";
  EXPECT_EQ(storeAdmins(storeId)["mpesaShortCodeKind"], "till");
  // Another store's owner cannot take the proven number, and would receive its payments if they could.
  const std::string other = createStore("rival@shop.co.ke", "rival");
  const auto taken = post("/v1/set_payment_shortcode", Json{{"storeID", other}, {"shortCode", "600100"}, {"kind", "till"}},
                          "rival@shop.co.ke");
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(answer(taken)["error"], "This number belongs to another store");
  EXPECT_FALSE(storeAdmins(other).contains("mpesaShortCode"));

  // Moving to a new number frees the old one.
  ASSERT_EQ(setShortCode("600200", "paybill").status, 200);
  // A claim is a document in paymentShortCodes whose key is the number and whose storeID names the
  // holder.
  EXPECT_FALSE(store->get("paymentShortCodes", "600100").exists);
  EXPECT_EQ(store->get("paymentShortCodes", "600200").data()["storeID"], storeId);
  // The same request was answered with 409 while the first store still held 600100.
  EXPECT_EQ(post("/v1/set_payment_shortcode", Json{{"storeID", other}, {"shortCode", "600100"}, {"kind", "till"}},
                 "rival@shop.co.ke")
                .status,
            200);
}

}  // namespace
}  // namespace vendrika::service::testing
