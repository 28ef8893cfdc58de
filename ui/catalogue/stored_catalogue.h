#pragma once
// Items as the store holds them now, for the rules of a write: read through the batch, so the
// batch commits only while every item the rules saw stays as it was. A write whose rules follow
// links (a link that would close a cycle, the stock a split draws) reads each item when a rule
// first asks for it, and only then: a write never reads the whole catalogue.
#include "ui/catalogue/catalogue.h"
#include "ui/catalogue/stored_batch.h"

#include <optional>
#include <string>

namespace vendrika {

// The item of `collection` (the item collection of the current mode) as stored now, with its
// `id`; nullopt when it is gone or `itemId` is empty.
std::optional<Json> storedItem(StoredBatch& stored, const std::string& collection, const std::string& itemId);

// The items of `collection`, each read once, under the quantities `reserved` holds on them.
// `stored` must outlive the catalogue.
Catalogue storedCatalogue(StoredBatch& stored, std::string collection, Reservations reserved = {});

}  // namespace vendrika
