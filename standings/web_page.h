// The standings as one self-contained HTML5 page in the bulletin's colours (the door's
// TAVI-ON.HTM, the league's TAVILEAG.HTM): UTF-8, its style sheet inline, no script and
// nothing to fetch, a table that fits a phone (it scrolls sideways inside the page when
// it must) and a wide screen alike. Every text it is given is plain UTF-8 text, escaped
// here, so no caller's or board's name can add markup.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standings {

struct WebColumn {
  std::string heading;
  bool number = false;  // right-aligned
};

struct WebPage {
  std::string title;                                       // the page's title and its heading
  std::vector<std::pair<std::string, std::string>> facts;  // label and value, above the table
  std::vector<WebColumn> columns;
  std::vector<std::vector<std::string>> rows;  // a cell for each column
  std::string nobody;                          // shown in place of the table when there is no row
  std::string madeAt;  // when the standings were made, RFC 3339 in UTC ("...T21:30:05Z")
};

std::string HtmlPage(const WebPage& page);

// The CSS colours of one of the bulletin's ANSI colour sequences ("\x1b[1;35;44m" is
// light magenta on blue: "#ff55ff", "#0000aa"), in the text-mode palette; a colour the
// sequence does not set is empty.
struct CssColours {
  std::string foreground;
  std::string background;
};
CssColours CssColoursOf(std::string_view sequence);

}  // namespace standings
