/*
 * Prepares text for the web outputs: WebText and WebName turn code page 437 into UTF-8, then
 * JsonString or HtmlText escapes the result for its format.
 */
#include "standings/web_text.h"

#include "door/core/caller_charset.h"
#include "standings/bulletin.h"

namespace standings {

std::string WebText(std::string_view cp437) {
  return door::Cp437AsUtf8(BlankControls(cp437));
}

// Drops the padding of a fixed-width name; leading and inner blanks stay.
std::string WebName(std::string_view cp437) {
  while (!cp437.empty() && cp437.back() == ' ') cp437.remove_suffix(1);
  return WebText(cp437);
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for controls
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      static constexpr char kDigits[] = "0123456789abcdef";
      out += "\\u00";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// One pass, so the ampersands it writes are not escaped again; a second call would escape them.
std::string HtmlText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace standings
