#pragma once
// The live connection's message kinds and keys, as web/client.js names them too. Every message is
// one JSON object whose "t" names its kind.
namespace vendrika::runtime::wire {

// Client to server.
inline constexpr const char* kHello = "hello";            // session (to resume), url, width
inline constexpr const char* kEvent = "event";            // c, h, arg, value, key, checked
inline constexpr const char* kNav = "nav";                // url
inline constexpr const char* kActivity = "activity";      // kind
inline constexpr const char* kWidth = "width";            // w
inline constexpr const char* kBridgeAnswer = "bridge";    // id, ok, value
inline constexpr const char* kBridgePresent = "bridge-present";  // present
inline constexpr const char* kResync = "resync";          // a part had no element to land on

// Server to client.
inline constexpr const char* kSession = "session";  // id
inline constexpr const char* kPage = "html";        // html: the whole page
// parts: [{c, k?, html}] replace one element each; [{c, k?, rm?, ins?}] remove rows (by id) from
// and insert rows ({html, after | before: id}) into the list of one element.
inline constexpr const char* kPatch = "patch";
inline constexpr const char* kCommand = "cmd";      // cmd and its arguments

// Keys.
inline constexpr const char* kType = "t";
inline constexpr const char* kComponent = "c";
inline constexpr const char* kRowKey = "k";
inline constexpr const char* kHandler = "h";
inline constexpr const char* kHtml = "html";
inline constexpr const char* kParts = "parts";
inline constexpr const char* kRemoved = "rm";
inline constexpr const char* kInserted = "ins";
inline constexpr const char* kAfter = "after";
inline constexpr const char* kBefore = "before";
// A stub in a part's html stands for the element of this id as the client holds it, or, with
// kKeepToAttribute, for the run of sibling elements from that one to the one named there.
inline constexpr const char* kKeepAttribute = "data-keep";
inline constexpr const char* kKeepToAttribute = "data-keep-to";
inline constexpr const char* kCommandName = "cmd";  // push, replace, back, reload, focus, scrollTop,
                                                    // print, download, sound, bridge, permission,
                                                    // chooseFile

}  // namespace vendrika::runtime::wire
