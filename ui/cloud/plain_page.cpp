#include "ui/cloud/plain_page.h"

namespace vendrika::cloud {

http::HttpResponse plainPage(int status, std::string_view title, const std::function<void(runtime::Html&)>& body) {
  runtime::Html html;
  html.raw(runtime::SafeHtml::trusted("<!DOCTYPE html>"));
  html.el("html", {{"lang", "en"}}, [&] {
    html.el("head", {}, [&] {
      html.el("meta", {{"charset", "utf-8"}});
      html.el("meta", {{"name", "viewport"}, {"content", "width=device-width, initial-scale=1"}});
      html.el("title", {}, title);
      html.el("style", {}, [&] {
        html.raw(runtime::SafeHtml::trusted(
            "body{font-family:sans-serif;max-width:32rem;margin:3rem auto;padding:0 1rem}"
            "label,input,button{display:block;font-size:1rem;margin:.5rem 0}"
            "input{width:100%;padding:.5rem;box-sizing:border-box}.error{color:#c00}"));
      });
    });
    html.el("body", {}, [&] {
      html.el("h1", {}, title);
      body(html);
    });
  });
  auto response = http::HttpResponse::html(status, html.take());
  // The page address may carry a single-use token: keep it out of caches and referrers.
  response.headers = {{"Content-Security-Policy",
                       "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                       "frame-ancestors 'none'; base-uri 'none'"},
                      {"Referrer-Policy", "no-referrer"},
                      {"Cache-Control", "no-store"},
                      {"X-Content-Type-Options", "nosniff"}};
  return response;
}

}  // namespace vendrika::cloud
