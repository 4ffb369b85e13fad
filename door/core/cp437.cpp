#include "door/core/cp437.h"

#include <array>
#include <string_view>

namespace door {
namespace {

// Stand-ins, one character per byte: letters without accents, corners and crossings of
// the box drawing as '+', lines as '-', '|' and '=', blocks and shades as '#'.
constexpr std::string_view kLowStandIns = " oO*****#o#mfdd*><|!PS-|^v><L-^v";
constexpr std::string_view kHighStandIns =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--24!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";
static_assert(kLowStandIns.size() == 32 && kHighStandIns.size() == 128);

}  // namespace

char Cp437AsciiStandIn(uint8_t byte) {
  if (byte < 0x20) return kLowStandIns[byte];
  if (byte == 0x7F) return '^';
  if (byte < 0x80) return static_cast<char>(byte);
  return kHighStandIns[byte - 0x80];
}

}  // namespace door
