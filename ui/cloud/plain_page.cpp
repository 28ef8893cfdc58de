#include "ui/cloud/plain_page.h"

namespace vendrika::cloud {

namespace {
constexpr const char* kProductIcon = "/assets/icon/favicon.svg";
}  // namespace

http::HttpResponse plainPage(int status, std::string_view title, const std::function<void(runtime::Html&)>& body) {
  runtime::Html html;
  html.raw(runtime::SafeHtml::trusted("<!DOCTYPE html>"));
  html.el("html", {{"lang", "en"}}, [&] {
    html.el("head", {}, [&] {
      html.el("meta", {{"charset", "utf-8"}});
      html.el("meta", {{"name", "viewport"}, {"content", "width=device-width, initial-scale=1"}});
      html.el("meta", {{"name", "color-scheme"}, {"content", "light dark"}});
      html.el("title", {}, title);
      html.el("link", {{"rel", "icon"}, {"type", "image/svg+xml"}, {"href", kProductIcon}});
      // The application's own palette and sign-in card, from its embedded files.
      html.el("link", {{"rel", "stylesheet"}, {"href", "/theme.css"}});
      html.el("link", {{"rel", "stylesheet"}, {"href", "/styles.css"}});
    });
    html.el("body", {{"class", "link-page"}}, [&] {
      html.el("main", {{"class", "auth-card link-card"}}, [&] {
        html.el("img", {{"class", "auth-logo"}, {"src", kProductIcon}, {"alt", "Vendrika"}});
        html.el("h1", {{"class", "link-title"}}, title);
        body(html);
      });
    });
  });
  auto response = http::HttpResponse::html(status, html.take());
  // The page address may carry a single-use token: keep it out of caches and referrers. It
  // loads only the application's style sheets and icon, and runs no script.
  response.headers = {{"Content-Security-Policy",
                       "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
                       "frame-ancestors 'none'; base-uri 'none'"},
                      {"Referrer-Policy", "no-referrer"},
                      {"Cache-Control", "no-store"},
                      {"X-Content-Type-Options", "nosniff"}};
  return response;
}

}  // namespace vendrika::cloud
