/*
 * Sends a JSON POST with libcurl off the event thread. post() hands a pool job its own copies of
 * the address, serialized body and token; the job blocks in perform() and posts the resulting
 * ServiceAnswer to the io_context. The stopping flag is shared by the destructor, the jobs and
 * curl's progress callback, so shutdown reaches a transfer already under way.
 */
#include "ui/cloud/store_service_client.h"

#include <boost/asio/post.hpp>
#include <curl/curl.h>

#include <memory>

namespace vendrika::cloud {

namespace {

constexpr std::size_t kMaxAnswerBytes = 16 * 1024 * 1024;

struct Transfer {
  std::string answer;
  const std::atomic<bool>* stopping;
};

// Returning a count other than the one offered makes curl_easy_perform fail, so an answer over the
// cap ends as an error with status 0, not as cut-off JSON.
size_t collect(char* data, size_t size, size_t count, void* userdata) {
  auto* transfer = static_cast<Transfer*>(userdata);
  if (transfer->answer.size() + size * count > kMaxAnswerBytes) return 0;  // ends the transfer
  transfer->answer.append(data, size * count);
  return size * count;
}

int progress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(userdata)->stopping->load() ? 1 : 0;
}

// Runs on a worker thread.
ServiceAnswer perform(const std::string& url, const std::string& body, const std::string& idToken,
                      const std::atomic<bool>& stopping) {
  ServiceAnswer result;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    result.error = "The store service could not be called.";
    return result;
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
  // curl_slist_append returns the list's head, usually the pointer passed in, so release() must
  // come first or reset() would free the list still in use.
  for (const std::string& header : {std::string("Content-Type: application/json"), std::string("Accept: application/json"),
                                    "Authorization: Bearer " + idToken})
    headers.reset(curl_slist_append(headers.release(), header.c_str()));
  Transfer transfer{"", &stopping};
  char error[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // curl keeps only the pointer, so `body` must outlive curl_easy_perform.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  // Without this curl never calls progress(), and stopping would wait for the timeouts.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 120L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) {
    result.error = error[0] ? error : curl_easy_strerror(code);
    return result;
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  result.body = Json::parse(transfer.answer, nullptr, false);
  if (result.body.is_discarded()) result.body = nullptr;
  // Redirects are not followed, so a 302 counts as a failure too. A 502 with an HTML page leaves a
  // null body and gives "The store service answered with status 502."; a 2xx without valid JSON is
  // still ok().
  if (result.status < 200 || result.status >= 300) {
    const Json& message = field(result.body, "error");
    result.error = message.is_string() ? message.get<std::string>()
                                       : "The store service answered with status " + std::to_string(result.status) + ".";
  }
  return result;
}

}  // namespace

StoreServiceClient::StoreServiceClient(boost::asio::io_context& io, std::string baseUrl)
    : io_(io), baseUrl_(std::move(baseUrl)) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

StoreServiceClient::~StoreServiceClient() {
  // Set before the join, which otherwise could wait up to 120 seconds per call. The join keeps
  // `this` valid for queued jobs.
  stopping_.store(true);
  workers_.join();
}

void StoreServiceClient::post(const std::string& path, const Json& body, const std::string& idToken, Callback done) {
  // The token goes into a header line: it may not bring a line of its own.
  if (idToken.find_first_of("\r\n") != std::string::npos) {
    // Posted rather than called, so `done` never runs inside post().
    boost::asio::post(io_, [done = std::move(done)] { done(ServiceAnswer{0, nullptr, "The sign-in token is not valid."}); });
    return;
  }
  boost::asio::post(workers_, [this, url = baseUrl_ + path, body = body.dump(), idToken, done = std::move(done)] {
    ServiceAnswer answer = perform(url, body, idToken, stopping_);
    if (!stopping_.load()) boost::asio::post(io_, [done, answer = std::move(answer)] { done(answer); });
  });
}

}  // namespace vendrika::cloud
