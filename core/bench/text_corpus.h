// Deterministic game output for the text benchmarks (native and WebAssembly): room
// descriptions, coloured combat and chat lines, prompts ended by IAC GA, and the
// game's line tags, entity references, effect marks and links, as Telnet bytes.
// Also the "typical line" of the memory benchmark: about 100 characters in 4 runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/protocol/telnet_parser.h"
#include "kestrel/text/line.h"
#include "kestrel/text/scrollback.h"
#include "kestrel/text/text_run_parser.h"

namespace kestrel::bench {

// A 64-bit linear congruential generator, so the same seed always gives the same corpus.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    // Keeps the top 31 bits, so values stay below 2^31. The modulo in below() needs n > 0 and is
    // slightly biased toward small values.
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) { return items[below(N)]; }

 private:
  std::uint64_t state_;
};

// Wraps a body as an OSC escape sequence: ESC ] body, terminated by BEL.
inline std::string osc(const std::string& body) { return "\x1b]" + body + "\x07"; }

// About `bytes` bytes of Telnet game output.
inline std::vector<std::uint8_t> makeCorpus(std::size_t bytes, std::uint64_t seed = 42) {
  static const char* const kRooms[] = {"The Market Square", "A Narrow Alley", "Inside the Kestrel Inn",
                                       "On the Moor Road", "The Old Watchtower", "A Damp Cave"};
  static const char* const kWords[] = {"the", "old", "stones", "wind", "moor", "heather", "path", "winds",
                                       "between", "grey", "walls", "and", "a", "faint", "smell", "of",
                                       "peat", "smoke", "drifts", "from", "north", "lanterns", "sway",
                                       "caf\xc3\xa9", "r\xc3\xa9sum\xc3\xa9", "beneath", "cobbles"};
  static const char* const kMobs[] = {"A cityguard", "The innkeeper", "A grey wolf", "A moor hermit",
                                      "A kestrel"};
  static const char* const kHits[] = {"hits", "slashes", "MAULS", "DECIMATES", "misses", "grazes"};
  static const char* const kPlayers[] = {"Ann", "Borin", "Cwen", "Dagny"};
  static const char* const kTopics[] = {"magic%20missile", "recall", "kestrel's-rest", "group"};

  Random rnd(seed);
  std::string out;
  // The loop checks the size only before each block, so the output overshoots `bytes` by up to one
  // block plus a prompt; the extra reserve covers that.
  out.reserve(bytes + 4096);
  int hp = 523;
  while (out.size() < bytes) {
    // Six cases give combat twice the weight of the others; case 5 adds nothing, so one block in
    // six is a bare prompt.
    switch (rnd.below(6)) {
      case 0: {  // a room
        // The room's title and description sit between the "777;room;1" and "777;room;0" marks.
        out += osc("777;room;1") + "\x1b[1;36m" + rnd.pick(kRooms) + "\x1b[0m\r\n";
        const int lines = 3 + static_cast<int>(rnd.below(4));
        for (int l = 0; l < lines; ++l) {
          std::string line = "   ";
          while (line.size() < 75) {
            line += rnd.pick(kWords);
            line += ' ';
          }
          out += line + "\r\n";
        }
        out += "\x1b[32m[Exits: north east south]\x1b[0m\r\n" + osc("777;room;0");
        const int mobs = static_cast<int>(rnd.below(3));
        for (int m = 0; m < mobs; ++m) {
          // Mob references use ids from 3000 to 3199.
          out += osc("778;mob=" + std::to_string(3000 + rnd.below(200))) + "\x1b[33m" + rnd.pick(kMobs) +
                 " is standing here.\x1b[0m\r\n";
        }
        break;
      }
      case 1:
      case 2: {  // combat
        const int rounds = 2 + static_cast<int>(rnd.below(4));
        for (int r = 0; r < rounds; ++r) {
          const int damage = static_cast<int>(rnd.below(90));
          // HP drops by a third of the damage and resets to 600 once it falls below 100, which
          // keeps the prompt plausible. For example, 120 HP and 89 damage give 91, which resets to
          // 600.
          hp -= damage / 3;
          if (hp < 100) hp = 600;
          // The colours cover 16-colour, 256-colour (38;5) and 24-bit (38;2) SGR forms.
          out += "Your slash \x1b[1;31m" + std::string(rnd.pick(kHits)) + "\x1b[0m " + rnd.pick(kMobs) +
                 "! \x1b[38;5;208m[" + std::to_string(damage) + "]\x1b[0m\r\n";
          out += std::string(rnd.pick(kMobs)) + " \x1b[31m" + rnd.pick(kHits) +
                 "\x1b[0m you. \x1b[38;2;200;40;40m(" + std::to_string(damage / 2) + ")\x1b[0m\r\n";
        }
        if (rnd.below(3) == 0) {
          out += osc("779;" + std::to_string(10 + rnd.below(5)) + ";r") + "You are burning!" + osc("779;0") +
                 " \x1b[90m(2 rounds)\x1b[0m\r\n";
        }
        break;
      }
      case 3: {  // chat with a link
        const std::string who = rnd.pick(kPlayers);
        // Uses OSC 8 hyperlinks: "8;;uri" opens a link and "8;;" closes it.
        out += osc("778;player=" + who) + "\x1b[35m" + who + " tells you, 'read " +
               osc(std::string("8;;kestrelmoor://help/") + rnd.pick(kTopics)) + "this help" + osc("8;;") +
               " or " + osc("8;;https://kestrelmoor.example/guide?page=" + std::to_string(rnd.below(9))) +
               "the guide" + osc("8;;") + "'\x1b[0m\r\n";
        break;
      }
      case 4:  // plain lines and a blank
        out += "You feel rested.\r\n\r\nThe wind howls across the moor.\r\n";
        break;
      default:
        break;
    }
    // A prompt, ended by IAC GA.
    out += "\x1b[32m<" + std::to_string(hp) + "/600hp \x1b[36m210/210m \x1b[33m330/330mv>\x1b[0m ";
    // These bytes are Telnet IAC GA, which ends the prompt.
    out += "\xff\xf9";
  }
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

// A typical line: about 100 characters in four runs of three styles.
inline text::Line typicalLine(std::uint64_t n) {
  // The first part is padded to 8 characters, so each line is 8 + 14 + 49 + 28 = 99 characters for
  // any n.
  std::string parts[4] = {"[" + std::to_string(n % 100000) + "] ", "The cityguard ",
                          "hits you with a well-aimed strike to your chest, ", "leaving a deep bruise there."};
  while (parts[0].size() < 8) parts[0] += ' ';
  text::Line line;
  for (int i = 0; i < 4; ++i) {
    text::Style s;
    // Runs 0 and 3 share palette colour 3 or 4, chosen by the parity of n; run 1 uses that colour
    // in bold and run 2 uses colour 1, which makes three styles.
    s.fg = text::Color::palette(static_cast<std::uint8_t>(i == 2 ? 1 : 3 + (n % 2)));
    s.bold = i == 1;
    line.runs.push_back(text::Run{parts[i], s, {}, {}, {}});
    line.text += parts[i];
  }
  return line;
}

// Telnet parser -> text-run parser -> scrollback, trimmed like a session's.
class TextPipeline {
 public:
  // Trimming waits until the scrollback exceeds 202,000 lines and then drops back to 200,000, so
  // front drops happen in batches of at least 2,001 lines rather than one line at a time.
  static constexpr std::size_t kMaxLines = 200000;
  static constexpr std::size_t kTrimSlack = 2000;

  // Only the first and third Telnet handlers do any work; the rest discard their events.
  TextPipeline()
      : telnet_({"Kestrel Moor New Client", "bench", true, 100, 40},
                protocol::TelnetHandlers{
                    [this](std::string_view text) {
                      // Text may complete lines into batch_, and store() moves them into the
                      // scrollback at once.
                      runs_.push(text, batch_);
                      store();
                    },
                    [](const std::string&, const std::optional<Json>&) {},
                    [this] {
                      // Ends any partial line that is still pending, so the text before the break
                      // is stored as a line of its own.
                      if (auto line = runs_.breakLine()) batch_.push_back(std::move(*line));
                      store();
                    },
                    [](bool) {},
                    [](std::vector<std::uint8_t>) {},
                }) {}

  void feed(const std::uint8_t* data, std::size_t size) { telnet_.feed(data, size); }
  const text::Scrollback& lines() const { return lines_; }

 private:
  void store() {
    for (const text::Line& line : batch_) lines_.append(line);
    batch_.clear();
    // The trim runs after the append. For example, a size of 202,001 drops the first 2,001 lines.
    if (lines_.size() > kMaxLines + kTrimSlack) lines_.dropFront(lines_.size() - kMaxLines);
  }

  protocol::TelnetParser telnet_;
  text::TextRunParser runs_;
  text::Scrollback lines_;
  std::vector<text::Line> batch_;
};

}  // namespace kestrel::bench
