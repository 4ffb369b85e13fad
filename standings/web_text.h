// Text of the game's files made ready for the web: a name as the player file holds it
// (code page 437) as UTF-8, quoted as a JSON string, or escaped as HTML text. Every name
// and board name the JSON files and the pages show goes through these, so nothing a
// caller or another board chooses can end a string or add markup.
#pragma once

#include <string>
#include <string_view>

namespace standings {

// Code page 437 text as UTF-8, its control characters (0-31, 127) made blanks as the
// bulletin makes them: every other byte becomes the character it stands for.
std::string WebText(std::string_view cp437);
// The same without its trailing blanks (a name of the player file fills 20 columns).
std::string WebName(std::string_view cp437);
// UTF-8 text as a JSON string: quotes, backslashes and control characters escaped.
std::string JsonString(std::string_view utf8);
// UTF-8 text as HTML text: & < > " and ' as character references, the rest as it is,
// so that it means the same inside an element and inside a quoted attribute.
std::string HtmlText(std::string_view utf8);

}  // namespace standings
