#include "ui/common/html_sanitizer.h"

#include <gumbo.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "ui/common/plain_text.h"

namespace vendrika::util {

namespace {

// A parse of user HTML as the content of a div, freed with its options.
class Fragment {
 public:
  explicit Fragment(std::string_view html) : options_(kGumboDefaultOptions) {
    options_.fragment_context = GUMBO_TAG_DIV;
    options_.fragment_namespace = GUMBO_NAMESPACE_HTML;
    options_.max_errors = 0;  // parse errors are of no use here; do not keep them
    output_ = gumbo_parse_with_options(&options_, html.data(), html.size());
  }
  ~Fragment() { gumbo_destroy_output(&options_, output_); }
  Fragment(const Fragment&) = delete;
  Fragment& operator=(const Fragment&) = delete;

  const GumboNode* root() const { return output_->root; }

 private:
  GumboOptions options_;
  GumboOutput* output_;
};

bool isElement(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

bool isText(const GumboNode* node) {
  return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
         node->type == GUMBO_NODE_CDATA;
}

const GumboVector& childrenOf(const GumboNode* node) { return node->v.element.children; }

// Walks the nodes under `root` in document order without recursion (user HTML may nest as deep as
// it likes): `enter` is called for each node and returns whether to walk its children; `leave` is
// called after the children of each node entered that way.
template <typename Enter, typename Leave>
void walk(const GumboNode* root, Enter enter, Leave leave) {
  std::vector<std::pair<const GumboNode*, unsigned>> stack{{root, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    const GumboVector& children = childrenOf(node);
    if (next == children.length) {
      if (stack.size() > 1) leave(node);
      stack.pop_back();
      continue;
    }
    const auto* child = static_cast<const GumboNode*>(children.data[next++]);
    if (enter(child) && isElement(child)) stack.emplace_back(child, 0);
  }
}

template <std::size_t N>
bool isOneOf(GumboTag tag, const GumboTag (&tags)[N]) {
  return std::find(std::begin(tags), std::end(tags), tag) != std::end(tags);
}

// The elements kept.
constexpr GumboTag kKept[] = {
    GUMBO_TAG_P,   GUMBO_TAG_STRONG, GUMBO_TAG_B,    GUMBO_TAG_EM, GUMBO_TAG_I,   GUMBO_TAG_U,
    GUMBO_TAG_S,   GUMBO_TAG_H1,     GUMBO_TAG_H2,   GUMBO_TAG_H3, GUMBO_TAG_H4,  GUMBO_TAG_H5,
    GUMBO_TAG_H6,  GUMBO_TAG_UL,     GUMBO_TAG_OL,   GUMBO_TAG_LI, GUMBO_TAG_BR,  GUMBO_TAG_BLOCKQUOTE,
    GUMBO_TAG_PRE, GUMBO_TAG_CODE,   GUMBO_TAG_SPAN, GUMBO_TAG_A,  GUMBO_TAG_IMG,
};

// Elements whose content is code, another document or markup of its own: never shown as text.
constexpr GumboTag kDroppedWithContent[] = {
    GUMBO_TAG_SCRIPT,   GUMBO_TAG_STYLE,    GUMBO_TAG_IFRAME,  GUMBO_TAG_FRAME,  GUMBO_TAG_FRAMESET,
    GUMBO_TAG_NOFRAMES, GUMBO_TAG_OBJECT,   GUMBO_TAG_EMBED,   GUMBO_TAG_APPLET, GUMBO_TAG_PARAM,
    GUMBO_TAG_TEMPLATE, GUMBO_TAG_NOSCRIPT, GUMBO_TAG_NOEMBED, GUMBO_TAG_XMP,    GUMBO_TAG_SVG,
    GUMBO_TAG_MATH,     GUMBO_TAG_HEAD,     GUMBO_TAG_TITLE,   GUMBO_TAG_META,   GUMBO_TAG_LINK,
    GUMBO_TAG_BASE,
};

// Block elements that are not kept: their text is followed by a line break.
constexpr GumboTag kBlocks[] = {
    GUMBO_TAG_DIV,        GUMBO_TAG_SECTION,  GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE,   GUMBO_TAG_HEADER,
    GUMBO_TAG_FOOTER,     GUMBO_TAG_NAV,      GUMBO_TAG_MAIN,    GUMBO_TAG_ADDRESS, GUMBO_TAG_FIGURE,
    GUMBO_TAG_FIGCAPTION, GUMBO_TAG_TABLE,    GUMBO_TAG_CAPTION, GUMBO_TAG_TR,      GUMBO_TAG_DL,
    GUMBO_TAG_DT,         GUMBO_TAG_DD,       GUMBO_TAG_DETAILS, GUMBO_TAG_SUMMARY, GUMBO_TAG_CENTER,
    GUMBO_TAG_FORM,       GUMBO_TAG_FIELDSET, GUMBO_TAG_HR,      GUMBO_TAG_MENU,    GUMBO_TAG_DIR,
};

const char* attributeOf(const GumboElement& element, const char* name) {
  const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
  return attribute ? attribute->value : nullptr;
}

bool allOf(std::string_view text, bool (*allowed)(char)) {
  return std::all_of(text.begin(), text.end(), allowed);
}
bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool isLetter(char c) { return c >= 'a' && c <= 'z'; }
bool isColourArgument(char c) {
  return (c >= '0' && c <= '9') || std::string_view(".,% /-").find(c) != std::string_view::npos;
}
bool isClassCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }
bool isTokenCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// A colour written as #hex, a colour name or rgb()/rgba()/hsl()/hsla() of plain numbers: nothing
// that can fetch, compute or escape the declaration. `value` is in lower case.
bool isPlainColour(std::string_view value) {
  if (value.starts_with('#')) {
    const std::string_view digits = value.substr(1);
    const std::size_t n = digits.size();
    return (n == 3 || n == 4 || n == 6 || n == 8) && allOf(digits, isHexDigit);
  }
  if (!value.empty() && value.size() <= 32 && allOf(value, isLetter)) return true;
  for (std::string_view function : {"rgb(", "rgba(", "hsl(", "hsla("}) {
    if (value.starts_with(function) && value.ends_with(')')) {
      return allOf(value.substr(function.size(), value.size() - function.size() - 1), isColourArgument);
    }
  }
  return false;
}

// The color and background-color declarations of a style attribute whose values are plain
// colours, written again; the later of two declarations of one property wins, as in CSS.
std::string colourStyle(std::string_view style) {
  std::vector<std::pair<std::string, std::string>> kept;
  std::size_t start = 0;
  while (start <= style.size()) {
    const std::size_t end = std::min(style.find(';', start), style.size());
    const std::string_view declaration = style.substr(start, end - start);
    start = end + 1;
    const std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string property = lowerCase(trim(declaration.substr(0, colon)));
    const std::string value = lowerCase(trim(declaration.substr(colon + 1)));
    if ((property != "color" && property != "background-color") || !isPlainColour(value)) continue;
    auto same = std::find_if(kept.begin(), kept.end(), [&](const auto& d) { return d.first == property; });
    if (same != kept.end()) {
      same->second = value;
    } else {
      kept.emplace_back(property, value);
    }
  }
  std::string out;
  for (const auto& [property, value] : kept) {
    if (!out.empty()) out += "; ";
    out += property + ": " + value;
  }
  return out;
}

// The rich-text editor's own classes ("ql-align-center", "ql-indent-1"); others are dropped.
std::string editorClasses(std::string_view classes) {
  std::string out;
  std::size_t start = 0;
  while (start < classes.size()) {
    start = classes.find_first_not_of(" \t\r\n\f", start);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(classes.find_first_of(" \t\r\n\f", start), classes.size());
    const std::string_view name = classes.substr(start, end - start);
    start = end;
    if (name.size() > 3 && name.starts_with("ql-") && allOf(name, isClassCharacter)) {
      if (!out.empty()) out += ' ';
      out += name;
    }
  }
  return out;
}

// An address as a browser reads it: without tabs and line breaks anywhere, and without control
// characters and spaces at either end.
std::string urlAsRead(std::string_view value) {
  std::string url;
  for (char c : value)
    if (c != '\t' && c != '\n' && c != '\r') url += c;
  const auto isEdge = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!url.empty() && isEdge(url.back())) url.pop_back();
  const auto first = std::find_if_not(url.begin(), url.end(), isEdge);
  return std::string(first, url.end());
}

// An absolute http, https or mailto address, or "".
std::string linkAddress(std::string_view value) {
  std::string url = urlAsRead(value);
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos) return "";
  const std::string scheme = lowerCase(std::string_view(url).substr(0, colon));
  return scheme == "http" || scheme == "https" || scheme == "mailto" ? url : "";
}

// A stored picture of this site ("/files/<token>"), or "".
std::string pictureAddress(std::string_view value) {
  constexpr std::string_view kFiles = "/files/";
  std::string url = urlAsRead(value);
  const std::string_view token = std::string_view(url).substr(std::min(url.size(), kFiles.size()));
  return url.starts_with(kFiles) && !token.empty() && allOf(token, isTokenCharacter) ? url : "";
}

bool isListKind(std::string_view kind) {
  return kind == "bullet" || kind == "ordered" || kind == "checked" || kind == "unchecked";
}

using Attributes = std::vector<std::pair<const char*, std::string>>;

// The attributes kept on an element; nothing when the element itself must go (a link or a
// picture without an allowed address).
std::optional<Attributes> keptAttributes(const GumboElement& element) {
  Attributes kept;
  if (const char* value = attributeOf(element, "class")) {
    if (std::string classes = editorClasses(value); !classes.empty())
      kept.emplace_back("class", std::move(classes));
  }
  if (const char* value = attributeOf(element, "style")) {
    if (std::string style = colourStyle(value); !style.empty()) kept.emplace_back("style", std::move(style));
  }
  switch (element.tag) {
    case GUMBO_TAG_A: {
      const char* href = attributeOf(element, "href");
      std::string address = href ? linkAddress(href) : "";
      if (address.empty()) return std::nullopt;
      kept.emplace_back("href", std::move(address));
      kept.emplace_back("rel", "noopener noreferrer");
      kept.emplace_back("target", "_blank");
      break;
    }
    case GUMBO_TAG_IMG: {
      const char* src = attributeOf(element, "src");
      std::string address = src ? pictureAddress(src) : "";
      if (address.empty()) return std::nullopt;
      kept.emplace_back("src", std::move(address));
      if (const char* alt = attributeOf(element, "alt")) kept.emplace_back("alt", alt);
      break;
    }
    case GUMBO_TAG_LI:
      if (const char* kind = attributeOf(element, "data-list"); kind && isListKind(kind)) {
        kept.emplace_back("data-list", kind);
      }
      break;
    default:
      break;
  }
  return kept;
}

bool startsWithLineBreak(const GumboNode* pre) {
  const GumboVector& children = childrenOf(pre);
  if (children.length == 0) return false;
  const auto* first = static_cast<const GumboNode*>(children.data[0]);
  return isText(first) && first->v.text.text[0] == '\n';
}

class Cleaner {
 public:
  std::string clean(const GumboNode* root) {
    walk(
        root, [this](const GumboNode* node) { return enter(node); },
        [this](const GumboNode* node) { leave(node); });
    return std::move(out_);
  }

 private:
  // What an element left open: its closing tag, or the line break after an unkept block.
  struct Open {
    const char* closeTag = nullptr;
    bool breakAfter = false;
    std::size_t startSize = 0;
  };

  bool enter(const GumboNode* node) {
    if (isText(node)) {
      out_ += html::escapeText(node->v.text.text);
      return false;
    }
    if (!isElement(node)) return false;  // comments
    const GumboElement& element = node->v.element;
    if (node->type == GUMBO_NODE_TEMPLATE || element.tag_namespace != GUMBO_NAMESPACE_HTML ||
        isOneOf(element.tag, kDroppedWithContent)) {
      return false;
    }
    const bool kept = isOneOf(element.tag, kKept);
    std::optional<Attributes> attributes = kept ? keptAttributes(element) : std::nullopt;
    if (!attributes) {
      if (element.tag == GUMBO_TAG_IMG) return false;
      open_.push_back({nullptr, isOneOf(element.tag, kBlocks), out_.size()});
      return true;
    }
    const char* name = gumbo_normalized_tagname(element.tag);
    out_ += '<';
    out_ += name;
    for (const auto& [attribute, value] : *attributes) {
      out_ += ' ';
      out_ += attribute;
      out_ += "=\"";
      out_ += html::escapeAttribute(value);
      out_ += '"';
    }
    out_ += '>';
    if (element.tag == GUMBO_TAG_BR || element.tag == GUMBO_TAG_IMG) return false;
    // A browser drops one line break right after <pre>: write one more so a leading one stays.
    if (element.tag == GUMBO_TAG_PRE && startsWithLineBreak(node)) out_ += '\n';
    open_.push_back({name, false, out_.size()});
    return true;
  }

  void leave(const GumboNode*) {
    const Open open = open_.back();
    open_.pop_back();
    if (open.closeTag) {
      out_ += "</";
      out_ += open.closeTag;
      out_ += '>';
    } else if (open.breakAfter && out_.size() > open.startSize && !out_.ends_with("<br>")) {
      out_ += "<br>";
    }
  }

  std::string out_;
  std::vector<Open> open_;
};

// `html` up to the start of its kMaxHtmlTags-th tag ("<" and a letter; a few such pairs in text
// or comments only make the cut come sooner).
std::string_view firstTags(std::string_view html) {
  std::size_t tags = 0;
  for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    const char next = at + 1 < html.size() ? html[at + 1] : '\0';
    if (((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) && ++tags == kMaxHtmlTags + 1) {
      return html.substr(0, at);
    }
  }
  return html;
}

}  // namespace

html::SafeHtml sanitizeHtml(std::string_view userHtml) {
  const Fragment fragment(firstTags(userHtml));
  return html::SafeHtml::trusted(Cleaner().clean(fragment.root()));
}

std::string htmlTextContent(std::string_view html) {
  const Fragment fragment(html);
  std::string text;
  walk(
      fragment.root(),
      [&text](const GumboNode* node) {
        if (isText(node)) text += node->v.text.text;
        return isElement(node);
      },
      [](const GumboNode*) {});
  return text;
}

}  // namespace vendrika::util
