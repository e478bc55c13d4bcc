#include "game/burst.h"

#include "text/ansi.h"
#include "text/markup.h"

namespace kestrel::engine::game {

std::string burstLine(int n, int total) {
  using namespace ansi;
  const std::string number = std::string(kBrightWhite) + "Burst line " + std::to_string(n) + " of " +
                             std::to_string(total) + kReset + ": ";
  std::string body;
  std::string before, after;
  // The same 20 bodies repeat in order, so any run of 20 lines or more includes every kind.
  switch (n % 20) {
    case 0: body = std::string(kGreen) + "A cool wind runs through the heather of the moor." + kReset; break;
    case 1: body = std::string("\x1b[38;5;208m") + "Embers drift up from the charcoal burner's clamp." + kReset; break;
    case 2: body = std::string(kCyan) + "The town crier says, 'Hear ye! The North Gate shuts at dusk!'" + kReset; break;
    case 3: body = std::string("\x1b[38;2;120;180;255m") + "Mist gathers in the hollows below Kestrel Tor." + kReset; break;
    case 4: body = std::string(kYellow) + "Marda the innkeeper polishes a tankard and hums." + kReset; break;
    // before and after are only set here, so only this body puts a tag around the numbered header.
    case 5:
      body = std::string(kRed) + "Your blow " + kBrightRed + "MAULS" + kRed + " the training dummy." + kReset;
      before = markup::tagOn("swing");
      after = markup::tagOff("swing");
      break;
    case 6:
      body = markup::ref("mob", 3052) + kYellow + "A stray dog wags its tail hopefully." + kReset;
      break;
    case 7: body = std::string("\x1b[1;4m") + "[ Exits: north east south west ]" + kReset; break;
    case 8: body = std::string("\x1b[3;35m") + "Somewhere a kestrel cries over the tor." + kReset; break;
    case 9:
      body = "Type " + markup::helpLink("doors", std::string(kBrightGreen) + "help doors" + kReset) +
             " to learn about gates and grates.";
      break;
    case 10: body = std::string("\x1b[48;5;236;38;5;250m") + "The square is quiet but for the pigeons." + kReset; break;
    case 11: body = std::string(kBrightBlue) + "Rain patters on the slate roofs of Moorhaven." + kReset; break;
    case 12:
      body = markup::playerRef("Wren") + kBrightWhite + "Wren" + kReset + " waves to you from across the square.";
      break;
    case 13: body = std::string("\x1b[38;2;255;200;80;48;2;40;20;0m") + "The lantern light is warm and gold." + kReset; break;
    case 14:
      // The effect id is the line number, so marks from different lines never share an id. The
      // body closes the mark before the line ends.
      body = markup::effectOn(n, 'g') + kBrightGreen + "You feel a little stronger as the regeneration works." +
             kReset + markup::effectOff();
      break;
    case 15: body = std::string(kMagenta) + "The acolyte murmurs a prayer to the old stones." + kReset; break;
    case 16:
      body = markup::ref("room", 3001) + kBrightCyan + "Moorhaven Square" + kReset + " lies to the south.";
      break;
    case 17: body = std::string(kWhite) + "A bell tolls twice from the chapel on the hill." + kReset; break;
    case 18:
      body = markup::effectOn(n, 'r') + kRed + "Poison burns in your veins." + kReset + markup::effectOff();
      break;
    // Handles n % 20 == 19, the only remainder that no case names.
    default:
      body = "The guide to the moor: " + markup::link(markup::kGuideUrl, markup::kGuideUrl);
      break;
  }
  // The tag opens before the header and closes before "\r\n", so the whole visible line sits
  // inside it.
  return before + number + body + after + "\r\n";
}

}  // namespace kestrel::engine::game
