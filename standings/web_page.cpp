/*
 * Turns a filled WebPage into the text of one HTML document. HtmlPage writes it from top to
 * bottom: the head with the style sheet, the title, the facts, the table (or the `nobody` text),
 * then the time it was made. Element and Cell pass their text through HtmlText as they wrap it, so
 * callers hand over plain text. The style sheet gets its colours by running the bulletin's ANSI
 * sequences through CssColoursOf, which ties the page to the colours defined there.
 */
#include "standings/web_page.h"

#include <array>

#include "standings/bulletin.h"
#include "standings/web_text.h"

namespace standings {
namespace {

// The sixteen colours of the text-mode screen, by the screen's colour numbers.
constexpr std::array<const char*, 16> kPalette = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};
// An ANSI colour digit (30 + n, 40 + n) as the screen's colour number.
constexpr std::array<int, 8> kScreenColourOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// Only `text` is escaped. `tag` is copied as it is into both ends, so it must be a bare element
// name without attributes.
std::string Element(std::string_view tag, std::string_view text) {
  return "<" + std::string(tag) + ">" + HtmlText(text) + "</" + std::string(tag) + ">";
}

// The class goes into the opening tag only, so that one is built apart from the closing tag.
std::string Cell(std::string_view tag, const std::string& text, bool number) {
  const std::string open = number ? std::string(tag) + " class=\"n\"" : std::string(tag);
  return "<" + open + ">" + HtmlText(text) + "</" + std::string(tag) + ">";
}

// The style sheet: the bulletin's blue screen, its magenta double borders, green text and
// black on green for the highs. Sizes are relative, so the page follows the reader's font
// size; on a narrow screen only the table scrolls, inside its box.
std::string StyleSheet() {
  // The colours enter the style element unescaped, since HTML does not decode character references
  // there; CssColoursOf returns nothing but palette entries or empty text.
  const CssColours border = CssColoursOf(bulletin_style::kMagenta);
  const CssColours text = CssColoursOf(bulletin_style::kGreen);
  const CssColours highs = CssColoursOf(bulletin_style::kBlackOnGreen);
  const std::string rule = ".25rem double " + border.foreground;
  return ":root{color-scheme:dark}"
         "*{box-sizing:border-box}"
         "body{margin:0;background:" +
         text.background + ";color:" + text.foreground +
         ";font:1rem/1.4 \"DejaVu Sans Mono\",\"Liberation Mono\",Menlo,Consolas,monospace}"
         "main{max-width:64rem;margin:0 auto;padding:1rem}"
         "h1{margin:0 0 1rem;padding:.5rem 0;border-top:" +
         rule + ";border-bottom:" + rule +
         ";text-align:center;font-size:clamp(1.1rem,4vw,1.75rem);letter-spacing:.1em}"
         ".facts{display:flex;flex-wrap:wrap;gap:.25rem 2rem;margin:0 0 1rem;padding:.5rem 1rem;"
         "background:" +
         highs.background + ";color:" + highs.foreground +
         "}"
         ".facts div{display:flex;gap:.5rem}"
         "dt{font-weight:bold}dd{margin:0;white-space:pre-wrap}"
         ".board{overflow-x:auto;border-top:" +
         rule + ";border-bottom:" + rule +
         "}"
         "table{border-collapse:collapse;width:100%}"
         "th,td{padding:.3rem .6rem;text-align:left;vertical-align:bottom}"
         "th{border-bottom:1px solid " +
         border.foreground +
         "}"
         "td{white-space:pre}"
         ".n{text-align:right}"
         "p{margin:1rem 0}"
         "@media (max-width:40rem){main{padding:.5rem}th,td{padding:.2rem .15rem}"
         "body{font-size:.75rem}}";
}

std::string Table(const WebPage& page) {
  if (page.rows.empty()) return Element("p", page.nobody);
  std::string html = "<div class=\"board\"><table>\n<thead><tr>";
  for (const WebColumn& column : page.columns) html += Cell("th", column.heading, column.number);
  html += "</tr></thead>\n<tbody>\n";
  for (const std::vector<std::string>& row : page.rows) {
    html += "<tr>";
    // Runs over the columns, not the row's cells: a row of 3 cells under 5 columns gets 2 empty
    // ones, and cells past the last column are dropped.
    for (size_t i = 0; i < page.columns.size(); ++i) {
      html += Cell("td", i < row.size() ? row[i] : std::string(), page.columns[i].number);
    }
    html += "</tr>\n";
  }
  return html + "</tbody>\n</table></div>";
}

// "2026-03-14 21:30 UTC" of "2026-03-14T21:30:05Z".
std::string ShownTime(const std::string& rfc3339) {
  // Date (10), the T and hours with minutes (5) make 16 characters. A shorter text is shown
  // unchanged, as substr would throw on one below 11.
  if (rfc3339.size() < 16) return rfc3339;
  return rfc3339.substr(0, 10) + " " + rfc3339.substr(11, 5) + " UTC";
}

}  // namespace

// Codes apply from left to right, a later colour replacing an earlier one, and unknown codes are
// skipped. Text that does not start with ESC [ and end in m leaves both colours empty.
CssColours CssColoursOf(std::string_view sequence) {
  CssColours colours;
  if (sequence.substr(0, 2) != "\x1b[" || sequence.empty() || sequence.back() != 'm') {
    return colours;
  }
  // Keeps the codes between the opening and the final m. The check above lets through no fewer
  // than 3 characters, so size() - 3 cannot wrap.
  sequence = sequence.substr(2, sequence.size() - 3);
  bool bright = false;
  int foreground = -1;
  while (true) {
    // After the last semicolon find returns npos, which min turns into the length of what is left.
    const size_t end = std::min(sequence.find(';'), sequence.size());
    const std::string_view code = sequence.substr(0, end);
    if (code == "0" || code.empty()) {
      bright = false;
    } else if (code == "1") {
      bright = true;
    } else if (code.size() == 2 && (code[0] == '3' || code[0] == '4') && code[1] >= '0' &&
               code[1] <= '7') {
      // ANSI and the screen number colours differently: 44 has digit 4, which is screen colour 1,
      // "#0000aa".
      const int colour = kScreenColourOfAnsi[static_cast<size_t>(code[1] - '0')];
      if (code[0] == '3') {
        foreground = colour;
      } else {
        colours.background = kPalette[static_cast<size_t>(colour)];
      }
    }
    if (end == sequence.size()) break;
    sequence.remove_prefix(end + 1);
  }
  // Brightness is added last, so 1;35 and 35;1 both give 5 + 8 = 13, "#ff55ff". It never changes
  // the background.
  if (foreground >= 0)
    colours.foreground = kPalette[static_cast<size_t>(foreground + (bright ? 8 : 0))];
  return colours;
}

std::string HtmlPage(const WebPage& page) {
  std::string html =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  html += Element("title", page.title) + "\n";
  html += "<style>" + StyleSheet() + "</style>\n</head>\n<body>\n<main>\n";
  html += Element("h1", page.title) + "\n";
  if (!page.facts.empty()) {
    html += "<dl class=\"facts\">\n";
    for (const auto& [label, value] : page.facts) {
      html += "<div>" + Element("dt", label) + Element("dd", value) + "</div>\n";
    }
    html += "</dl>\n";
  }
  html += Table(page) + "\n";
  // HtmlText also escapes double quotes, so the time cannot end the attribute early.
  html += "<p>Made <time datetime=\"" + HtmlText(page.madeAt) + "\">" +
          HtmlText(ShownTime(page.madeAt)) + "</time>.</p>\n";
  html += "</main>\n</body>\n</html>\n";
  return html;
}

}  // namespace standings
