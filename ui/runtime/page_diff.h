#pragma once
// What brings a client from the page it holds to a new render: changed components and rows,
// rows that came, went or moved in a list, or the whole page. A changed component is sent with
// its unchanged children as stubs (`<template data-keep="id">`) that the client fills from what
// it holds, so a page of 300 bill cards whose title changed sends its title, not the cards.
#include "ui/runtime/html.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vendrika::runtime {

// A component or row as the client holds it.
struct SentFragment {
  std::uint64_t own = 0;
  std::uint64_t shape = 0;
  std::uint64_t tree = 0;
  std::string id;
  std::vector<std::uint64_t> children;  // its child fragments (as keyed here), in order
};
// By a hash of the fragment's id; empty when the client holds nothing.
using SentFragments = std::unordered_map<std::uint64_t, SentFragment>;

struct PageDiff {
  SentFragments now;      // what the client holds once it has applied the diff
  bool wholePage = false;  // the client needs the whole page
  nlohmann::json parts = nlohmann::json::array();
};

// `html` is rendered and hashed (Html::hashFragments).
PageDiff diffPage(const Html& html, const SentFragments& sent);

}  // namespace vendrika::runtime
