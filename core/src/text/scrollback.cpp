/*
 * Stores a long, growing history of styled lines compactly and returns them by absolute line
 * number. Lines go into fixed-size blocks. Each block joins its lines' text into one string and
 * keeps small per-line and per-run entries holding end offsets, an interned style id and a
 * one-byte tag id. Rarer data (spilled styles and tags, references, effects, links, highlights)
 * lives in sorted side vectors that the entries flag. StyleTable and the tag list are shared by
 * all blocks. dropFront retires lines from the front, and locate maps a line number to its block
 * through dropped_ and skip_.
 */
#include "kestrel/text/scrollback.h"

#include <algorithm>
#include <limits>

namespace kestrel::text {

namespace {

constexpr StyleTable::Id kNoStyleId = std::numeric_limits<StyleTable::Id>::max();  // style in the side table
// Keeps every id the table can hand out below the marker.
static_assert(StyleTable::kCapacity < kNoStyleId);

constexpr std::uint8_t kNoTag = 0;
constexpr std::uint8_t kSpilledTag = 255;  // tag in the side table
constexpr std::size_t kMaxTags = 254;

enum LineFlag : std::uint8_t { kTyped = 1, kGamePrompt = 2, kLineExtra = 4 };
enum RunFlag : std::uint16_t { kRunExtra = 1 };

// The kind takes the low two bits, with the palette index or packed 24-bit RGB above it, so one
// colour fits in 26 bits. For example, Rgb(1,2,3) packs 0x010203 shifted left by two.
std::uint64_t colorKey(const Color& c) {
  std::uint64_t value = 0;
  if (c.kind == Color::Kind::Palette) value = c.index;
  if (c.kind == Color::Kind::Rgb) value = (std::uint64_t{c.r} << 16) | (std::uint64_t{c.g} << 8) | c.b;
  return static_cast<std::uint64_t>(c.kind) | (value << 2);
}

// Counts the capacity plus the terminator only when the capacity exceeds that of a
// default-constructed string.
std::size_t heapBytes(const std::string& s) {
  // Short texts live inside the string object itself.
  return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0;
}

std::size_t heapBytes(const std::optional<std::string>& s) { return s ? heapBytes(*s) : 0; }

std::size_t heapBytes(const std::optional<EntityRef>& r) {
  return r ? heapBytes(r->kind) + heapBytes(r->name) : 0;
}

}  // namespace

// ---- StyleTable ----

std::uint64_t StyleTable::key(const Style& s) {
  // The foreground takes bits 0 to 25, the background bits 26 to 51, and the four flags bits 52 to
  // 55.
  const std::uint64_t flags = (s.bold ? 1u : 0u) | (s.italic ? 2u : 0u) | (s.underline ? 4u : 0u) | (s.inverse ? 8u : 0u);
  return colorKey(s.fg) | (colorKey(s.bg) << 26) | (flags << 52);
}

std::optional<StyleTable::Id> StyleTable::intern(const Style& style) {
  const std::uint64_t k = key(style);
  // Consecutive runs often share a style, so the last key and id are cached to skip the map
  // lookup.
  if (k == lastKey_) return lastId_;
  auto it = ids_.find(k);
  if (it == ids_.end()) {
    // Once kCapacity styles exist, a new style gets no id; append then keeps the style itself in a
    // RunExtra.
    if (styles_.size() >= kCapacity) return std::nullopt;
    it = ids_.emplace(k, static_cast<Id>(styles_.size())).first;
    styles_.push_back(style);
  }
  lastKey_ = k;
  lastId_ = it->second;
  return lastId_;
}

// An estimate rather than a measurement: vector capacity, a computed node size per map entry and
// one pointer per bucket.
std::size_t StyleTable::memoryBytes() const {
  // Node-based map: one node (key, id, next pointer, cached hash) per entry plus buckets.
  const std::size_t node = sizeof(void*) + sizeof(std::pair<const std::uint64_t, Id>) + sizeof(std::size_t);
  return styles_.capacity() * sizeof(Style) + ids_.size() * node + ids_.bucket_count() * sizeof(void*);
}

// ---- Scrollback ----

struct Scrollback::Block {
  // Offsets are cumulative: a line's text and runs span from the previous entry's ends to its own,
  // and textStart and runStart give 0 for the first line.
  struct LineEntry {
    std::uint32_t textEnd;  // end of the line's text in `text`
    std::uint32_t runEnd;   // end of the line's runs in `runs`
    // 0 for no tag, 255 when the tag is kept in lineExtras, otherwise one more than its index in
    // tags_.
    std::uint8_t tag;
    // Bits from LineFlag.
    std::uint8_t flags;
  };
  struct RunEntry {
    std::uint32_t offset;  // start of the run in its line's text
    StyleTable::Id style;
    // Bits from RunFlag; kRunExtra means runExtras holds an entry for this run.
    std::uint16_t flags;
  };
  struct LineExtra {
    std::uint32_t index;  // line within the block
    std::optional<std::string> tag;
    std::optional<EntityRef> ref;
    std::optional<Json> inspectionRef;
    std::optional<std::string> highlight;
  };
  struct RunExtra {
    std::uint32_t run;  // run within the block
    std::optional<Style> style;
    std::optional<EffectMark> effect;
    std::optional<EntityRef> ref;
    std::optional<Hyperlink> link;
  };

  std::string text;
  std::vector<LineEntry> lines;
  std::vector<RunEntry> runs;
  std::vector<LineExtra> lineExtras;  // by index
  std::vector<RunExtra> runExtras;    // by run

  std::uint32_t textStart(std::size_t i) const { return i == 0 ? 0 : lines[i - 1].textEnd; }
  std::uint32_t runStart(std::size_t i) const { return i == 0 ? 0 : lines[i - 1].runEnd; }

  // The binary searches here need lineExtras and runExtras sorted. append adds entries in
  // increasing order, and setHighlight inserts at the sorted position.
  const LineExtra* lineExtra(std::size_t i) const {
    auto it = std::lower_bound(lineExtras.begin(), lineExtras.end(), i,
                               [](const LineExtra& e, std::size_t v) { return e.index < v; });
    return it != lineExtras.end() && it->index == i ? &*it : nullptr;
  }
  const RunExtra* runExtra(std::size_t r) const {
    auto it = std::lower_bound(runExtras.begin(), runExtras.end(), r,
                               [](const RunExtra& e, std::size_t v) { return e.run < v; });
    return it != runExtras.end() && it->run == r ? &*it : nullptr;
  }

  void seal() {
    // Full blocks never grow again: give back what the buffers reserved.
    auto shrink = [](auto& v) {
      // Shrinks only when the slack exceeds 1/32 of the size. For example, 3200 bytes of text in a
      // capacity of 3400 are shrunk (200 > 100), but in a capacity of 3250 they are not.
      if (v.capacity() - v.size() > v.size() / 32) v.shrink_to_fit();
    };
    // lines is left as is: it was reserved at exactly kBlockLines and is now full.
    shrink(text);
    shrink(runs);
    shrink(lineExtras);
    shrink(runExtras);
  }

  std::size_t memoryBytes() const {
    std::size_t bytes = sizeof(Block) + text.capacity() + lines.capacity() * sizeof(LineEntry) +
                        runs.capacity() * sizeof(RunEntry) + lineExtras.capacity() * sizeof(LineExtra) +
                        runExtras.capacity() * sizeof(RunExtra);
    for (const LineExtra& e : lineExtras) {
      bytes += heapBytes(e.tag) + heapBytes(e.ref) + heapBytes(e.highlight);
      if (e.inspectionRef) bytes += dumpJson(*e.inspectionRef).size();  // close enough for a rare field
    }
    for (const RunExtra& e : runExtras) {
      bytes += heapBytes(e.ref);
      if (e.link) bytes += heapBytes(e.link->value);
    }
    return bytes;
  }
};

Scrollback::Scrollback() = default;
Scrollback::~Scrollback() = default;
Scrollback::Scrollback(Scrollback&&) noexcept = default;
Scrollback& Scrollback::operator=(Scrollback&&) noexcept = default;

Scrollback::Block& Scrollback::writableBlock() {
  // A new block starts only when there is none or the last one is full. Every block but the last
  // therefore holds exactly kBlockLines lines, which locate relies on.
  if (blocks_.empty() || blocks_.back()->lines.size() == kBlockLines) {
    auto block = std::make_unique<Block>();
    block->lines.reserve(kBlockLines);
    // Expect about as much text as the last full block had.
    if (lastBlockText_) block->text.reserve(lastBlockText_ + lastBlockText_ / 16);
    blocks_.push_back(std::move(block));
  }
  return *blocks_.back();
}

// Ids 1 to 254 index tags_ at id - 1, so the first new tag gets 1. Once 254 distinct tags are
// known, each further new tag is marked as spilled and carried in the line's extra instead.
std::uint8_t Scrollback::tagId(const std::optional<std::string>& tag, bool& spilled) {
  spilled = false;
  if (!tag) return kNoTag;
  auto it = tagIds_.find(*tag);
  if (it != tagIds_.end()) return it->second;
  if (tags_.size() >= kMaxTags) {
    spilled = true;
    return kSpilledTag;
  }
  tags_.push_back(*tag);
  const auto id = static_cast<std::uint8_t>(tags_.size());
  tagIds_.emplace(*tag, id);
  return id;
}

void Scrollback::append(const Line& line) {
  Block& b = writableBlock();
  const std::size_t index = b.lines.size();

  // Offsets are 32-bit within a block; a line that would overflow them is cut.
  std::string_view text = line.text;
  // Room left before textEnd would pass the 32-bit range.
  const std::size_t room = std::numeric_limits<std::uint32_t>::max() - b.text.size();
  if (text.size() > room) text = text.substr(0, room);
  b.text.append(text);

  std::uint32_t offset = 0;
  for (const Run& run : line.runs) {
    // Runs that start at or past the end of the kept text are dropped, and the last run is clamped
    // to it. For text "abc" with runs "ab" and "c", the offsets are 0 and 2.
    if (offset >= text.size()) break;
    const std::optional<StyleTable::Id> style = styles_.intern(run.style);
    Block::RunEntry entry{offset, style ? *style : kNoStyleId, 0};
    // A run gets a RunExtra when its style could not be interned (the style is then stored there)
    // or when it carries an effect, reference or link. The extra is keyed by the run's index in
    // the block, taken before the push.
    if (!style || run.effect || run.ref || run.link) {
      entry.flags |= kRunExtra;
      b.runExtras.push_back(Block::RunExtra{static_cast<std::uint32_t>(b.runs.size()),
                                            style ? std::nullopt : std::optional<Style>(run.style), run.effect,
                                            run.ref, run.link});
    }
    b.runs.push_back(entry);
    offset += static_cast<std::uint32_t>(std::min<std::size_t>(run.text.size(), text.size() - offset));
  }

  bool spilledTag = false;
  // textEnd and runEnd are read after this line's text and runs are added, so they mark where the
  // line ends.
  Block::LineEntry entry{static_cast<std::uint32_t>(b.text.size()), static_cast<std::uint32_t>(b.runs.size()),
                         tagId(line.tag, spilledTag), 0};
  if (line.typed) entry.flags |= kTyped;
  if (line.gamePrompt) entry.flags |= kGamePrompt;
  // The tag goes into the extra only when it spilled.
  if (spilledTag || line.ref || line.inspectionRef || line.highlight) {
    entry.flags |= kLineExtra;
    b.lineExtras.push_back(Block::LineExtra{static_cast<std::uint32_t>(index),
                                            spilledTag ? line.tag : std::nullopt, line.ref, line.inspectionRef,
                                            line.highlight});
  }
  b.lines.push_back(entry);
  ++count_;

  // Sealing the full block and recording its text size lets the next block reserve about that
  // much.
  if (b.lines.size() == kBlockLines) {
    b.seal();
    lastBlockText_ = b.text.size();
  }
}

// dropped_ counts every line ever dropped, and skip_ counts those still stored in the front block.
// A front block is freed only once all its lines are dropped and it is either full or the only
// block. Until then its dropped lines stay stored, but the number checks hide them. The count is
// clamped to size().
void Scrollback::dropFront(std::size_t count) {
  count = std::min(count, size());
  dropped_ += count;
  skip_ += count;
  while (!blocks_.empty()) {
    const std::size_t lines = blocks_.front()->lines.size();
    const bool whole = lines == kBlockLines || blocks_.size() == 1;
    if (!whole || skip_ < lines) break;
    skip_ -= lines;
    count_ -= lines;
    blocks_.pop_front();
  }
}

Scrollback::Position Scrollback::locate(std::uint64_t number) const {
  // dropped_ - skip_ is the number of the first line stored in the front block. Because every
  // block but the last is full, dividing by kBlockLines finds the block. Until a block has been
  // freed, dropped_ equals skip_ and rel is the number itself.
  const std::uint64_t rel = number - (dropped_ - skip_);
  return {blocks_[static_cast<std::size_t>(rel / kBlockLines)].get(), static_cast<std::size_t>(rel % kBlockLines)};
}

std::string_view Scrollback::textAt(std::uint64_t number) const {
  // Numbers before dropped_ or at or after lineEnd() give an empty view.
  if (number < dropped_ || number >= lineEnd()) return {};
  const auto [b, i] = locate(number);
  const std::uint32_t start = b->textStart(i);
  return std::string_view(b->text).substr(start, b->lines[i].textEnd - start);
}

Line Scrollback::lineAt(std::uint64_t number) const {
  Line line;
  if (number < dropped_ || number >= lineEnd()) return line;
  const auto [b, i] = locate(number);
  const Block::LineEntry& entry = b->lines[i];
  const std::uint32_t textStart = b->textStart(i);
  const std::string_view text = std::string_view(b->text).substr(textStart, entry.textEnd - textStart);
  line.text.assign(text);

  const std::uint32_t runStart = b->runStart(i);
  line.runs.reserve(entry.runEnd - runStart);
  for (std::uint32_t r = runStart; r < entry.runEnd; ++r) {
    const Block::RunEntry& run = b->runs[r];
    // A run ends where the next run in the line starts; the last run ends at the end of the line's
    // text.
    const std::uint32_t end = r + 1 < entry.runEnd ? b->runs[r + 1].offset : static_cast<std::uint32_t>(text.size());
    Run out;
    out.text.assign(text.substr(run.offset, end - run.offset));
    // A run marked kNoStyleId keeps the default style until its extra supplies the stored one.
    if (run.style != kNoStyleId) out.style = styles_.style(run.style);
    if (run.flags & kRunExtra) {
      if (const Block::RunExtra* extra = b->runExtra(r)) {
        if (extra->style) out.style = *extra->style;
        out.effect = extra->effect;
        out.ref = extra->ref;
        out.link = extra->link;
      }
    }
    line.runs.push_back(std::move(out));
  }

  // A spilled tag is restored from the extra below.
  if (entry.tag != kNoTag && entry.tag != kSpilledTag) line.tag = tags_[entry.tag - 1];
  line.typed = entry.flags & kTyped;
  line.gamePrompt = entry.flags & kGamePrompt;
  if (entry.flags & kLineExtra) {
    if (const Block::LineExtra* extra = b->lineExtra(i)) {
      if (extra->tag) line.tag = extra->tag;
      line.ref = extra->ref;
      line.inspectionRef = extra->inspectionRef;
      line.highlight = extra->highlight;
    }
  }
  return line;
}

bool Scrollback::setHighlight(std::uint64_t number, std::optional<std::string> color) {
  if (number < dropped_ || number >= lineEnd()) return false;
  const Position pos = locate(number);
  Block& b = *pos.block;
  auto it = std::lower_bound(b.lineExtras.begin(), b.lineExtras.end(), pos.index,
                             [](const Block::LineExtra& e, std::size_t v) { return e.index < v; });
  // If the line has no extra, clearing a highlight does nothing and still returns true. Setting
  // one inserts an extra at the sorted position and flags the line.
  if (it == b.lineExtras.end() || it->index != pos.index) {
    if (!color) return true;
    it = b.lineExtras.insert(it, Block::LineExtra{static_cast<std::uint32_t>(pos.index), {}, {}, {}, {}});
    b.lines[pos.index].flags |= kLineExtra;
  }
  // Clearing an existing highlight leaves the extra and the flag in place; lineAt then reads an
  // empty highlight.
  it->highlight = std::move(color);
  return true;
}

std::size_t Scrollback::memoryBytes() const {
  std::size_t bytes = sizeof(*this) + styles_.memoryBytes();
  for (const std::string& tag : tags_) bytes += sizeof(std::string) + heapBytes(tag);
  // Estimated per map node: two pointers, the key string and a cached hash.
  bytes += tagIds_.size() * (sizeof(void*) * 2 + sizeof(std::string) + sizeof(std::size_t));
  // The deque keeps its pointers in chunks of 512 bytes.
  bytes += (blocks_.size() * sizeof(void*) / 512 + 1) * 512;
  for (const auto& block : blocks_) bytes += block->memoryBytes();
  return bytes;
}

}  // namespace kestrel::text
