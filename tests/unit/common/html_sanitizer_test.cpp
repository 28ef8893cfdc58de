/*
 * Runs HTML through sanitizeHtml and compares the exact text that comes out, so changes in
 * attribute order, escaping or spacing show up as well as changes in what is kept. Most tests feed
 * a table of cases to expectCleaned. The others check that cleaning twice equals cleaning once,
 * that the work is bounded by kMaxHtmlTags, and that htmlTextContent gives the text without its
 * markup.
 */
#include "ui/common/html_sanitizer.h"

#include <gtest/gtest.h>

namespace vendrika::util {
namespace {

// One row of a cleaning table: the name labels a failure, and clean is the exact output expected.
// The views point at string literals, so they stay valid for the whole test.
struct Case {
  const char* name;
  std::string_view input;
  std::string_view clean;
};

// Uses EXPECT rather than ASSERT, so one failing row does not hide the rows after it. The trace
// adds the row's name to the failure message, which would otherwise point at the same line for
// every row.
void expectCleaned(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sanitizeHtml(c.input).str(), c.clean) << "input: " << c.input;
  }
}

// Kept markup is written out anew and not copied, so some rows differ from their input. Hex
// colours become lower case, the last semicolon of a style goes, and a bare ampersand becomes an
// entity. Links gain fixed rel and target attributes, while the address keeps its own letter case,
// as MAILTO shows.
TEST(SanitizeHtml, KeepsWhatTheEditorWrites) {
  expectCleaned({
      {"paragraph and emphasis",
       "<p>A <strong>bold</strong>, <b>b</b>, <em>em</em>, <i>i</i>, <u>u</u> and <s>s</s></p>",
       "<p>A <strong>bold</strong>, <b>b</b>, <em>em</em>, <i>i</i>, <u>u</u> and <s>s</s></p>"},
      {"headings", "<h1>1</h1><h2>2</h2><h3>3</h3><h4>4</h4><h5>5</h5><h6>6</h6>",
       "<h1>1</h1><h2>2</h2><h3>3</h3><h4>4</h4><h5>5</h5><h6>6</h6>"},
      {"lists", "<ul><li>a</li></ul><ol><li data-list=\"bullet\">b</li><li data-list=\"ordered\">c</li></ol>",
       "<ul><li>a</li></ul><ol><li data-list=\"bullet\">b</li><li data-list=\"ordered\">c</li></ol>"},
      {"breaks, quotes and code",
       "<p>a<br>b</p><blockquote>q</blockquote><pre class=\"ql-syntax\">x &lt; y</pre><code>c</code>",
       "<p>a<br>b</p><blockquote>q</blockquote><pre class=\"ql-syntax\">x &lt; y</pre><code>c</code>"},
      {"editor classes", "<p class=\"ql-align-center ql-indent-2\">x</p>",
       "<p class=\"ql-align-center ql-indent-2\">x</p>"},
      {"colours", "<span style=\"color: rgb(230, 0, 0); background-color: #FFFF00;\">x</span>",
       "<span style=\"color: rgb(230, 0, 0); background-color: #ffff00\">x</span>"},
      {"named colour", "<span style=\"color:red\">x</span>", "<span style=\"color: red\">x</span>"},
      {"link", "<a href=\"https://shop.example/tea?a=1&amp;b=2\">tea</a>",
       "<a href=\"https://shop.example/tea?a=1&amp;b=2\" rel=\"noopener noreferrer\" "
       "target=\"_blank\">tea</a>"},
      {"mail link", "<a href=\"MAILTO:duka@shop.example\">mail</a>",
       "<a href=\"MAILTO:duka@shop.example\" rel=\"noopener noreferrer\" target=\"_blank\">mail</a>"},
      {"stored picture", "<img src=\"/files/Ab3_x-9\" alt=\"Tea & cake\">",
       "<img src=\"/files/Ab3_x-9\" alt=\"Tea &amp; cake\">"},
      {"text escaped again", "<p>1 &lt; 2 &amp;&amp; \"3\" &gt; 2</p>",
       "<p>1 &lt; 2 &amp;&amp; \"3\" &gt; 2</p>"},
      {"plain text", "Just text & more", "Just text &amp; more"},
      {"nothing", "", ""},
  });
}

// Two outcomes must be told apart here. Elements such as script, style, iframe, svg and template
// go together with their content, while a link with a refused address loses only its tag and
// leaves its text. A refused picture has no text, so nothing remains of it.
TEST(SanitizeHtml, DropsWhatCouldRunOrFetch) {
  // Addresses are judged after entities are decoded and white space is removed as a browser would
  // do it. So java&#x0A;script&colon; is refused as a javascript address, and an https address
  // split by a tab is kept in its joined form. Links need a full address, so /settings is refused,
  // while pictures need a path under /files/ with no dots, percent signs or query in the name.
  // Styles are filtered one declaration at a time, so a bad one does not remove a good colour
  // beside it.
  expectCleaned({
      {"script", "<p>a</p><script>alert(1)</script><p>b</p>", "<p>a</p><p>b</p>"},
      {"style element", "<style>p{color:red}</style>x", "x"},
      {"iframe and object", "<iframe src=\"https://evil.example\">f</iframe><object data=\"x\">o</object>y",
       "y"},
      {"svg with script", "<svg><script>alert(1)</script><a href=\"javascript:x\">t</a></svg>z", "z"},
      {"template", "<template><img src=\"/files/a\"></template>t", "t"},
      {"comment", "a<!-- <script>alert(1)</script> -->b", "ab"},
      {"event attributes",
       "<p onclick=\"alert(1)\" id=\"x\" title=\"t\">a</p><img src=\"/files/a\" onerror=\"alert(1)\">",
       "<p>a</p><img src=\"/files/a\">"},
      {"javascript link keeps its text", "<a href=\"javascript:alert(1)\">click</a>", "click"},
      {"javascript link with entities and breaks", "<a href=\"&#x20;java&#x0A;script&colon;alert(1)\">x</a>",
       "x"},
      {"scheme split by a tab", "<a href=\"jav\tascript:alert(1)\">x</a>", "x"},
      {"address as a browser reads it", "<a href=\" ht\ttps://a.example/\n\">x</a>",
       "<a href=\"https://a.example/\" rel=\"noopener noreferrer\" target=\"_blank\">x</a>"},
      {"data link", "<a href=\"data:text/html,<script>alert(1)</script>\">x</a>", "x"},
      {"relative link", "<a href=\"/settings\">x</a><a href=\"//evil.example\">y</a>", "xy"},
      {"link without href", "<a name=\"top\">x</a>", "x"},
      {"user target and rel replaced", "<a href=\"http://a.example\" target=\"_self\" rel=\"opener\">x</a>",
       "<a href=\"http://a.example\" rel=\"noopener noreferrer\" target=\"_blank\">x</a>"},
      {"foreign picture", "<img src=\"https://evil.example/t.png\">", ""},
      {"data picture", "<img src=\"data:image/png;base64,AAAA\">", ""},
      {"protocol-relative picture", "<img src=\"//evil.example/files/a\">", ""},
      {"picture path escaping /files/",
       "<img src=\"/files/../api/x\"><img src=\"/files/%2e%2e/x\"><img src=\"/files/a?b\">", ""},
      {"picture without src", "<img alt=\"x\">", ""},
      {"style beyond colours",
       "<span style=\"position:fixed; color: blue; background-image: url(x)\">x</span>",
       "<span style=\"color: blue\">x</span>"},
      {"colour values that are not plain",
       "<span style=\"color: url(javascript:x); background-color: expression(alert(1))\">a</span>"
       "<span style=\"color: var(--x)\">b</span><span style=\"color: red !important\">c</span>",
       "<span>a</span><span>b</span><span>c</span>"},
      {"later declaration wins", "<span style=\"color: red; color: #00f\">x</span>",
       "<span style=\"color: #00f\">x</span>"},
      {"classes not of the editor", "<p class=\"btn ql-align-right QL-x ql-\\\" x\">a</p>",
       "<p class=\"ql-align-right\">a</p>"},
      {"list kind not of the editor", "<ol><li data-list=\"javascript\" data-x=\"1\">a</li></ol>",
       "<ol><li>a</li></ol>"},
      {"attribute breaking out", "<p class='ql-a\" onclick=\"x'>a</p>", "<p>a</p>"},
  });
}

// A block that is not kept leaves a line break after its content, unless it is empty or its
// content already ends in one. So the div holding only a br gives one break and not two, and a
// table ends with the break of its last row. The parser drops the first line break after a pre
// tag, so the output must write one extra for the text to survive being parsed again.
TEST(SanitizeHtml, KeepsTheTextOfElementsItDoesNotKeep) {
  expectCleaned({
      {"inline", "<font color=\"red\">red</font> <big>big</big> <x-tag>custom</x-tag>", "red big custom"},
      {"blocks keep their lines", "<div>one</div><div><br></div><div>two</div>", "one<br><br>two<br>"},
      {"empty block adds nothing", "<div></div>x", "x"},
      {"table", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "ab<br>c<br>"},
      {"form controls", "<form><button>Buy</button><input value=\"x\"><textarea>note</textarea></form>",
       "Buynote<br>"},
      {"whole document", "<html><head><title>T</title></head><body><p>x</p></body></html>", "<p>x</p>"},
      {"unclosed markup", "<p><b>bold <i>both</p>after", "<p><b>bold <i>both</i></b></p><b><i>after</i></b>"},
      {"stray closing tags and angle brackets", "a</p> < b > c", "a<p></p> &lt; b &gt; c"},
      {"broken UTF-8 becomes replacement characters", "Caf\xE9", "Caf\xEF\xBF\xBD"},
      {"leading line break of pre kept", "<pre>\n\nx</pre>", "<pre>\n\nx</pre>"},
  });
}

// Cleaned text may be cleaned again, so a second pass must change nothing. The first input is
// already in kept form apart from the link's added attributes. The second needs rewriting, which
// shows that the breaks put in for div and table rows are not doubled on the next pass.
TEST(SanitizeHtml, CleanedHtmlIsAFixedPoint) {
  const std::string_view inputs[] = {
      "<p class=\"ql-align-center\">Hot <strong>tea</strong> <a href=\"https://t.example\">here</a></p>"
      "<ol><li data-list=\"bullet\">one</li></ol><img src=\"/files/abc\"><pre>\n\ncode</pre>",
      "<div>one<script>x</script></div><table><tr><td>cell</td></tr></table><span "
      "style=\"color:red\">r</span>",
  };
  for (std::string_view input : inputs) {
    const std::string once = sanitizeHtml(input).str();
    EXPECT_EQ(sanitizeHtml(once).str(), once) << input;
  }
}

// The search resumes one character after each match, so overlapping matches count too: aa occurs
// twice in aaa.
std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(SanitizeHtml, LeavesOutMarkupPastItsTagLimit) {
  std::string paragraphs;
  // Goes 500 paragraphs past the limit. Exactly kMaxHtmlTags whole paragraphs must survive, which
  // means closing tags do not use up the allowance.
  for (std::size_t i = 0; i < kMaxHtmlTags + 500; ++i) paragraphs += "<p>a</p>";
  const std::string clean = sanitizeHtml(paragraphs).str();
  EXPECT_EQ(occurrences(clean, "<p>a</p>"), kMaxHtmlTags);
  EXPECT_TRUE(clean.ends_with("</p>"));

  // Nesting this deep would take the parser minutes; the cut keeps it to the first levels.
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<div><b>a";
  const std::string flattened = sanitizeHtml(deep).str();
  // Each round of the input spends two opening tags, one div and one b, so half the limit is the
  // number of b elements that get through. The div tags count towards the limit although none of
  // them is written out.
  EXPECT_EQ(occurrences(flattened, "<b>a"), kMaxHtmlTags / 2);
  EXPECT_EQ(flattened.find("div"), std::string::npos);
}

// Entities are decoded and comments skipped, but neither a br nor the end of a block adds a space.
// That is why tea and the following ampersand touch in the first case.
TEST(HtmlTextContent, JoinsTheTextOfEveryElement) {
  const struct {
    std::string_view html;
    std::string_view text;
  } cases[] = {
      {"<p>Hot <strong>tea</strong></p><p>&amp; cake</p>", "Hot tea& cake"},
      {"<ul><li>a</li><li>b<br>c</li></ul>", "abc"},
      {"a<!-- note -->b", "ab"},
      {"1 &lt; 2", "1 < 2"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(htmlTextContent(c.html), c.text) << c.html;
}

}  // namespace
}  // namespace vendrika::util
