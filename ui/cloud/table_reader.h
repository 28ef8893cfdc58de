#pragma once
// The worker reader of a store over a document table: each read takes a table of its own from a
// small pool, opening one when every pooled table is busy, so worker threads read side by side
// and never touch the event thread's connection. The pool grows to the number of threads that
// read at once. Documents are parsed on the reading thread; the event thread's document cache
// is not touched, so parsed versions are not shared with live listeners.
#include "ui/cloud/document_table.h"

#include <memory>

namespace vendrika::cloud {

std::shared_ptr<DocumentReader> makeTableReader(TableOpener openTable);

}  // namespace vendrika::cloud
