/*
 * Maps an icon to SVG path data and draws that path as the one child of an svg element. The path
 * strings hold geometry only: view box, stroke width, round caps and the absence of fill are set
 * once on the svg and shared by every icon. A change to one of those attributes therefore alters
 * the look of the whole set, and a new icon needs both an enumerator and a case here.
 */
#include "ui/kit/icons.h"

#include <string>

namespace vendrika::kit {

namespace {
// One path per icon on a 24-unit grid, stroked; circles are two half arcs.
std::string_view pathOf(Icon which) {
  // There is no default case, so a compiler that checks enum switches can report an icon without a
  // path. Where a path is split over several literals, the compiler joins them with nothing
  // between; each piece has to continue the path grammar by itself.
  switch (which) {
    case Icon::menu: return "M4 7h16M4 12h16M4 17h16";
    case Icon::cash:
      // The coin starts at 12,9.5 and goes 5 units down and back with radius 2.5, which puts its
      // centre at 12,12, the middle of the note.
      return "M4 6h16a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1z"
             "M12 9.5a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5zM6.5 10v4M17.5 10v4";
    case Icon::pricetags:
      return "M3 4v6.2l9.3 9.3a1.5 1.5 0 0 0 2.1 0l5.1-5.1a1.5 1.5 0 0 0 0-2.1L10.2 3H4a1 1 0 0 0-1 1z"
             "M7.5 6a1.5 1.5 0 1 0 0 3a1.5 1.5 0 1 0 0-3zM13.5 3l8 8";
    case Icon::happy:
      // Each eye is a line of 0.01 units. The round caps turn it into a dot as wide as the stroke;
      // with flat caps it would all but vanish. Other icons use h.01 the same way.
      return "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18zM9 10h.01M15 10h.01M8 14a4.6 4.6 0 0 0 8 0";
    case Icon::book:
      return "M12 6.5C10 5 7 4.5 3.5 5v13c3.5-.5 6.5 0 8.5 1.5c2-1.5 5-2 8.5-1.5V5C17 4.5 14 5 12 6.5zM12 6.5v13";
    case Icon::cog:
      return "M19.2 10.2L21.5 10.8L21.5 13.2L19.2 13.8L18.3 15.8L19.6 17.9L17.9 19.6L15.8 18.3L13.8 19.2L13.2 21.5"
             "L10.8 21.5L10.2 19.2L8.2 18.3L6.1 19.6L4.4 17.9L5.7 15.8L4.8 13.8L2.5 13.2L2.5 10.8L4.8 10.2L5.7 8.2"
             "L4.4 6.1L6.1 4.4L8.2 5.7L10.2 4.8L10.8 2.5L13.2 2.5L13.8 4.8L15.8 5.7L17.9 4.4L19.6 6.1L18.3 8.2z"
             "M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6z";
    case Icon::notificationsCircle:
      return "M12 2.5a9.5 9.5 0 1 0 0 19a9.5 9.5 0 1 0 0-19zM8 15.5h8l-1.2-1.6V11a2.8 2.8 0 0 0-5.6 0v2.9z"
             "M10.8 17.5h2.4";
    case Icon::analytics:
      // The dots repeat the corners of the line and must move with them: 5,16 plus 4.5,-5.5 gives
      // 9.5,10.5, where the second dot sits.
      return "M3.5 20.5h17M5 16l4.5-5.5 4 3.5L19 6.5M5 16h.01M9.5 10.5h.01M13.5 14h.01M19 6.5h.01";
    case Icon::expand: return "M4 9V4h5M4 4l5.5 5.5M20 9V4h-5M20 4l-5.5 5.5M4 15v5h5M4 20l5.5-5.5M20 15v5h-5M20 20l-5.5-5.5";
    case Icon::contract: return "M9.5 4.5v5h-5M4 4l5.5 5.5M14.5 4.5v5h5M20 4l-5.5 5.5M9.5 19.5v-5h-5M4 20l5.5-5.5M14.5 19.5v-5h5M20 20l-5.5-5.5";
    case Icon::storefront:
      // The three scallops of the awning measure 5.6 + 5.8 + 5.6 = 17 units, which takes them from
      // 3.5 to 20.5, exactly the foot of the roof.
      return "M3.5 9.5L5 4h14l1.5 5.5M3.5 9.5a2.8 2.8 0 0 0 5.6 0a2.9 2.9 0 0 0 5.8 0a2.8 2.8 0 0 0 5.6 0z"
             "M5 12.5V20h14v-7.5M9.5 20v-5h5v5";
    case Icon::cube: return "M12 3l8 4.5v9L12 21l-8-4.5v-9zM4 7.5l8 4.5 8-4.5M12 12v9";
    case Icon::person: return "M12 4a4 4 0 1 0 0 8a4 4 0 1 0 0-8zM4.5 20.5a7.5 7.5 0 0 1 15 0";
    case Icon::swap: return "M4 8h15M15.5 4.5L19 8l-3.5 3.5M20 16H5M8.5 12.5L5 16l3.5 3.5";
    case Icon::lockClosed: return "M6 11h12v10H6zM8.5 11V7.5a3.5 3.5 0 0 1 7 0V11M12 15v2";
    case Icon::logOut: return "M10 4H6a1 1 0 0 0-1 1v14a1 1 0 0 0 1 1h4M15 8l4 4-4 4M19 12H9.5";
    case Icon::folder: return "M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v9.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z";
    case Icon::folderOpen:
      return "M3 18.5V6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h7A1.5 1.5 0 0 1 19.5 9v1.5M3 18.5l2.6-7A1.5 1.5 0 0 1 7 10.5h13.5"
             "a1 1 0 0 1 .95 1.3L19.2 19a1.5 1.5 0 0 1-1.4 1H4.5A1.5 1.5 0 0 1 3 18.5z";
    case Icon::arrowBack: return "M20 12H4.5M10.5 5.5L4 12l6.5 6.5";
    case Icon::arrowUp: return "M12 20V4.5M5.5 10.5L12 4l6.5 6.5";
    case Icon::arrowDown: return "M12 4v15.5M5.5 13.5L12 20l6.5-6.5";
    case Icon::funnel: return "M3.5 5h17l-6.5 8v6l-4-2v-4z";
    // The ring has its centre at 10.5,10.5 and a radius of 6.5. The handle starts about 7.07 units
    // from that centre, close enough for the two 1.6-wide strokes to touch.
    case Icon::search: return "M10.5 4a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13zM15.5 15.5L21 21";
    case Icon::close: return "M6 6l12 12M18 6L6 18";
    case Icon::ellipsis: return "M5 12h.01M12 12h.01M19 12h.01";
    // Squares of 7 units run from 4 to 11 and from 13 to 20. Of the 2 units between them the
    // strokes cover 1.6, so 0.4 stays open.
    case Icon::grid: return "M4 4h7v7H4zM13 4h7v7h-7zM4 13h7v7H4zM13 13h7v7h-7z";
    case Icon::list: return "M8 6h13M8 12h13M8 18h13M3.5 6h.01M3.5 12h.01M3.5 18h.01";
    case Icon::add: return "M12 5v14M5 12h14";
    case Icon::cloudUpload:
      return "M7 18.5H6a4 4 0 0 1-.5-7.97A6 6 0 0 1 17.3 9.1A4.5 4.5 0 0 1 17.5 18.5H17M12 20v-8M8.5 15.5L12 12l3.5 3.5";
    case Icon::download: return "M12 4v11M7.5 10.5L12 15l4.5-4.5M4.5 19.5h15";
    case Icon::star: return "M12 3.5l2.6 5.3 5.9.9-4.3 4.1 1 5.8L12 16.9l-5.2 2.7 1-5.8-4.3-4.1 5.9-.9z";
    case Icon::barcode: return "M3.5 5v14M6.5 5v14M9 5v14M12.5 5v14M15 5v14M18 5v14M20.5 5v14";
    case Icon::camera:
      return "M3.5 8.5A1.5 1.5 0 0 1 5 7h2.5L9 4.5h6L16.5 7H19a1.5 1.5 0 0 1 1.5 1.5v9A1.5 1.5 0 0 1 19 19H5"
             "a1.5 1.5 0 0 1-1.5-1.5zM12 9.5a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z";
    case Icon::trash: return "M4.5 6.5h15M9.5 6.5V4.5h5v2M6.5 6.5l1 13h9l1-13M10 10v6.5M14 10v6.5";
    case Icon::checkmark: return "M4.5 12.5l5 5L19.5 7";
    case Icon::create: return "M4 20l1-4.5L15.5 5a2.1 2.1 0 0 1 3 3L8 18.5zM13.5 7l3 3M4 20h16";
    case Icon::chevronForward: return "M9 5l7 7-7 7";
    case Icon::location:
      return "M12 21s-6.5-6-6.5-11a6.5 6.5 0 0 1 13 0c0 5-6.5 11-6.5 11zM12 7.5a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5z";
    case Icon::school: return "M2.5 9L12 4.5 21.5 9 12 13.5zM6.5 11v5c1.5 1.5 3.5 2.5 5.5 2.5s4-1 5.5-2.5v-5M21.5 9v5.5";
    case Icon::phonePortrait: return "M7.5 2.5h9a1 1 0 0 1 1 1v17a1 1 0 0 1-1 1h-9a1 1 0 0 1-1-1v-17a1 1 0 0 1 1-1zM11 18.5h2";
    case Icon::people:
      return "M9 5a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7zM2.5 20a6.5 6.5 0 0 1 13 0M16 5.2a3.5 3.5 0 0 1 0 6.6"
             "M18 14.2a6.5 6.5 0 0 1 3.5 5.8";
    case Icon::print:
      return "M7 8V3.5h10V8M7 17H4.5a1 1 0 0 1-1-1v-7a1 1 0 0 1 1-1h15a1 1 0 0 1 1 1v7a1 1 0 0 1-1 1H17"
             "M7 13.5h10v7H7z";
    case Icon::image: return "M4 4.5h16v15H4zM4 16l5-5 4 4 2.5-2.5L20 17M15.5 8.5h.01";
    case Icon::warning: return "M12 3.5L21.5 20h-19zM12 10v4.5M12 17.5h.01";
    case Icon::calendar: return "M4.5 5.5h15v15h-15zM4.5 10h15M8.5 3v4.5M15.5 3v4.5";
  }
  // Reached only by a value that is no enumerator; the svg is then drawn with an empty path and
  // shows nothing.
  return "";
}
}  // namespace

// The class "icon" is always there and cssClass is added after a space, so a caller can pass
// several classes in one string.
void icon(runtime::Html& html, Icon which, std::string_view cssClass) {
  std::string classes = "icon";
  if (!cssClass.empty()) classes += " " + std::string(cssClass);
  // Without fill "none", closed shapes would be painted solid, as SVG fills paths by default. The
  // svg is hidden from screen readers, so a button that holds nothing else needs its own
  // aria-label.
  html.el("svg",
          {{"class", classes},
           {"viewBox", "0 0 24 24"},
           {"fill", "none"},
           {"stroke", "currentColor"},
           {"stroke-width", "1.6"},
           {"stroke-linecap", "round"},
           {"stroke-linejoin", "round"},
           {"aria-hidden", "true"}},
          [&] { html.el("path", {{"d", std::string(pathOf(which))}}); });
}

}  // namespace vendrika::kit
