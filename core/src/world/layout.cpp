/*
 * Places every room of a world model on a flat integer grid and writes the result as JSON text.
 * The rooms of each zone are split into pieces that are joined by in-zone exits. Exits between
 * pieces become attractions (a wanted relative offset) and direction constraints (one room should
 * lie in an exit's direction from another). Pieces are placed one at a time on a shared grid of
 * halo counters: a ring search around a target prefers the highest constraint score and then the
 * nearest offset, and refinement rounds follow. A second pass starts from relaxed targets and the
 * better-scoring pass is kept. Output turns piece positions into room coordinates, zone centres,
 * outlines and cross-zone links, and moves zones that have a saved position.
 */
#include "kestrel/world/layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "kestrel/world/outline.h"

namespace kestrel::world {
namespace {

// Every placed room reserves the square of cells within this Chebyshev distance. Rooms of
// different pieces therefore end at least kHaloRadius + 1 cells apart.
constexpr int kHaloRadius = 4;
// The grid covers coordinates -kGridHalf to kGridHalf - 1 on each axis, with the origin in the
// middle.
constexpr int kGridSide = 4096;
constexpr int kGridHalf = 2048;
// When any piece belongs to a zone with this vnum, the root is taken only from such pieces.
constexpr std::int64_t kPreferredRootZone = 30;
// A vector counts as pointing along a direction when the cosine of the angle between them is above
// this value.
constexpr double kDirectionCosine = 0.7;
// Attraction weight of vertical exits is scaled down by this factor, so horizontal exits dominate
// the pull.
constexpr double kVerticalWeightFactor = 0.35;
// Wanted distance between two linked rooms, one cell beyond the halo, so the wanted spot can still
// be free.
constexpr int kLinkSpacing = kHaloRadius + 1;
constexpr int kMaxRadius = 499;
// Rings searched beyond the first ring that held a fit; refinement searches wider with
// kRefineSlack.
constexpr int kSlack = 6;
constexpr int kRefineSlack = 30;
constexpr int kRefineRounds = 20;
constexpr int kRelaxSweeps = 400;
constexpr int kShelfGap = 6;
// A cross-zone link is flagged true only when its rooms end within this distance of each other.
constexpr double kTrueLinkDistance = 40;

// Integer cell coordinate. The defaulted equality lets refine tell whether a piece moved.
struct Cell {
  int x = 0;
  int y = 0;
  bool operator==(const Cell&) const = default;
};

// Pull from a linked piece. The weight counts in a weighted mean with the piece's other
// attractions.
struct Attraction {
  int other;
  double ox;  // wanted position of this piece = other's position + (ox, oy)
  double oy;
  double weight;
};

// Wants room cell theirs of piece other to lie in direction (dx, dy) from room cell mine of this
// piece. Both cells are in their own piece's coordinates.
struct Constraint {
  int other;
  Cell mine;
  Cell theirs;
  int dx;
  int dy;
  double weight;
};

// Rooms of one zone connected by in-zone exits, kept in the rooms' own coordinates and moved as a
// whole. cells holds the distinct room cells, halo holds every cell within kHaloRadius of them,
// and the Min/Max pairs are their bounding boxes.
struct Piece {
  int zone = 0;  // zone index
  std::int64_t zoneVnum = 0;
  bool shelf = false;
  std::vector<std::uint32_t> rooms;  // model room indexes
  std::vector<Cell> cells;
  std::vector<Cell> halo;
  Cell cellMin, cellMax, haloMin, haloMax;
  std::vector<Attraction> attractions;
  std::vector<Constraint> constraints;
  // Set false by dropLoosePieces; such pieces are never placed.
  bool kept = true;
  int size() const { return int(rooms.size()); }
};

// Math.round: halves go up.
int roundHalfUp(double v) { return int(std::floor(v + 0.5)); }

// A zero-length v or d gives 0 > 0, so it never points along anything. Example: v = (1, 1), d =
// (1, 0) gives 1 > 0.7 * 1.414 = 0.99, true; v = (1, 2) gives 1 > 1.565, false.
bool pointsWithin(double vx, double vy, double dx, double dy) {
  return vx * dx + vy * dy > kDirectionCosine * std::sqrt(vx * vx + vy * vy) * std::sqrt(dx * dx + dy * dy);
}

// Carries all state of one layout. run builds pieces, links and root, then runs two placement
// passes. It is meant for a single run, since buildPieces appends to pieces_.
class Layouter {
 public:
  explicit Layouter(const WorldModel& model) : model_(model) {}

  Result<LayoutResult> run();

 private:
  // Placement state of one pass, indexed by piece. unlinked marks pieces that were shelved or
  // placed from an unlinked neighbour or zone-mate, order records placement order, and quality
  // sums constraint scores.
  struct Pass {
    std::vector<char> placed;
    std::vector<Cell> position;
    std::vector<char> unlinked;
    std::vector<int> order;
    double quality = 0;
  };

  void buildPieces();
  void buildHalo(Piece& piece);
  void buildLinks();
  void chooseRoot();
  void dropLoosePieces();
  bool runPass(const std::vector<std::array<double, 2>>* targets);
  bool ringSearch(int piece, int tx, int ty, int slack);
  bool fits(const Piece& piece, int cx, int cy);
  bool place(int piece, Cell at);
  void lift(int piece);
  double score(int piece, int cx, int cy) const;
  bool attractionTarget(int piece, Cell& target) const;
  bool shelve(int piece);
  bool refine();
  std::vector<std::array<double, 2>> relax(const Pass& first) const;
  LayoutResult output() const;
  // Row-major index with the origin at the grid centre; (0, 0) maps to 2048 * 4096 + 2048. Callers
  // must check inGrid first.
  std::size_t gridIndex(int x, int y) const {
    return std::size_t(y + kGridHalf) * kGridSide + std::size_t(x + kGridHalf);
  }
  // True when the box lo..hi, shifted by at, lies entirely inside the grid.
  bool inGrid(Cell lo, Cell hi, Cell at) const {
    return lo.x + at.x >= -kGridHalf && hi.x + at.x < kGridHalf && lo.y + at.y >= -kGridHalf &&
           hi.y + at.y < kGridHalf;
  }

  // A direction constraint during one ring search: the other room's cell minus this
  // room's own, so the vector at offset c is (tx - c.x, ty - c.y).
  struct ActiveConstraint {
    int tx, ty;
    double dx, dy, length, weight;
  };

  const WorldModel& model_;
  std::vector<Piece> pieces_;
  std::vector<ActiveConstraint> active_;
  std::vector<int> pieceOfRoom_;  // by model room index; -1 when not in a piece
  struct FreeGrid {
    void operator()(std::uint16_t* p) const { std::free(p); }
  };
  // One counter per cell; calloc leaves the untouched pages unwritten.
  std::unique_ptr<std::uint16_t, FreeGrid> grid_;
  // Index of the first piece placed in each pass, at the origin; it is never moved by refine or
  // relax.
  int root_ = -1;
  Pass pass_;
  // Set on the first failure. ringSearch's loops stop as soon as it is non-empty, and run returns
  // it.
  std::string error_;

  // Shelving rows of the current pass.
  bool shelving_ = false;
  // Shelf packing: cursor_ is the next x on the current row, the row spans rowStart_..rowEnd_ at y
  // rowY_, and rowHeight_ is the tallest piece on it so far.
  int cursor_ = 0, rowStart_ = 0, rowEnd_ = 0, rowY_ = 0, rowHeight_ = 0;
};

// Splits each zone's rooms into connected components and appends them to pieces_, recording each
// room's piece in pieceOfRoom_. Zones with no rooms are skipped, and hidden zones too unless the
// model shows them.
void Layouter::buildPieces() {
  const auto& rooms = model_.rooms();
  pieceOfRoom_.assign(rooms.size(), -1);
  // Reused across zones; only the entries written for the current zone's members are read.
  std::vector<int> slot(rooms.size(), -1);  // room's position in its zone's list
  std::vector<std::uint32_t> order;
  std::vector<std::vector<std::uint32_t>> adjacent;
  std::vector<char> reached;
  std::vector<std::uint32_t> queue;

  for (const Zone& zone : model_.zones()) {
    const auto& members = model_.roomsOfZone(zone.index);
    if (members.empty()) continue;
    const ZonePlace place = zone.info ? zone.info->place : ZonePlace::World;
    if (place == ZonePlace::Hidden && !model_.showHidden()) continue;
    // Shelf pieces get no links, so they are placed near zone-mates or packed in rows below the
    // map.
    const bool shelf = zone.vnum == 0 || zone.vnum == 2 || place == ZonePlace::Shelf;

    // Edges run between slots of this zone only. Each exit adds both directions, so the graph is
    // undirected even for one-way exits; duplicate edges are harmless because reached guards the
    // queue.
    for (std::size_t i = 0; i < members.size(); ++i) slot[members[i]] = int(i);
    adjacent.assign(members.size(), {});
    for (std::size_t i = 0; i < members.size(); ++i) {
      const Room& room = rooms[members[i]];
      for (const Exit& exit : room.exits) {
        // A room's exit to itself adds no edge.
        if (exit.to == room.vnum) continue;
        const Room* target = model_.room(exit.to);
        if (!target || target->zone != zone.index) continue;
        // The pointer difference gives the model room index, whose slot was set above for this
        // zone's members.
        const auto j = std::size_t(slot[std::size_t(target - rooms.data())]);
        adjacent[i].push_back(std::uint32_t(j));
        adjacent[j].push_back(std::uint32_t(i));
      }
    }
    order.resize(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) order[i] = std::uint32_t(i);
    // Starting each component at its lowest unreached vnum makes piece numbering and room order
    // independent of the zone's list order.
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return rooms[members[a]].vnum < rooms[members[b]].vnum; });
    reached.assign(members.size(), 0);
    for (std::uint32_t startSlot : order) {
      if (reached[startSlot]) continue;
      Piece piece;
      piece.zone = zone.index;
      piece.zoneVnum = zone.vnum;
      piece.shelf = shelf;
      const int pieceIndex = int(pieces_.size());
      queue.clear();
      queue.push_back(startSlot);
      reached[startSlot] = 1;
      // Breadth-first search with the vector itself as the queue. q walks forward while new rooms
      // are appended, so rooms are listed in visiting order.
      for (std::size_t q = 0; q < queue.size(); ++q) {
        const std::uint32_t s = queue[q];
        piece.rooms.push_back(members[s]);
        pieceOfRoom_[members[s]] = pieceIndex;
        for (std::uint32_t next : adjacent[s]) {
          if (!reached[next]) {
            reached[next] = 1;
            queue.push_back(next);
          }
        }
      }
      buildHalo(piece);
      pieces_.push_back(std::move(piece));
    }
  }
}

// Fills cells, halo and both bounding boxes. seen is a local bitmap over the halo box: bit 1
// deduplicates rooms that share a cell, and bit 2 deduplicates halo cells. Example: one room at
// (0, 0) gives a single cell, haloMin (-4, -4) and 81 halo cells.
void Layouter::buildHalo(Piece& piece) {
  const auto& rooms = model_.rooms();
  Cell lo{rooms[piece.rooms[0]].x, rooms[piece.rooms[0]].y}, hi = lo;
  for (std::uint32_t r : piece.rooms) {
    lo.x = std::min(lo.x, rooms[r].x);
    lo.y = std::min(lo.y, rooms[r].y);
    hi.x = std::max(hi.x, rooms[r].x);
    hi.y = std::max(hi.y, rooms[r].y);
  }
  piece.cellMin = lo;
  piece.cellMax = hi;
  piece.haloMin = {lo.x - kHaloRadius, lo.y - kHaloRadius};
  piece.haloMax = {hi.x + kHaloRadius, hi.y + kHaloRadius};
  const auto width = std::size_t(piece.haloMax.x - piece.haloMin.x + 1);
  const auto height = std::size_t(piece.haloMax.y - piece.haloMin.y + 1);
  std::vector<char> seen(width * height, 0);
  const auto at = [&](int x, int y) {
    return std::size_t(y - piece.haloMin.y) * width + std::size_t(x - piece.haloMin.x);
  };
  for (std::uint32_t r : piece.rooms) {
    const Cell c{rooms[r].x, rooms[r].y};
    if (seen[at(c.x, c.y)] & 1) continue;
    seen[at(c.x, c.y)] |= 1;
    piece.cells.push_back(c);
  }
  for (const Cell& c : piece.cells) {
    for (int dy = -kHaloRadius; dy <= kHaloRadius; ++dy) {
      for (int dx = -kHaloRadius; dx <= kHaloRadius; ++dx) {
        // Each cell's square stays inside the halo box, because that box is the cell box grown by
        // kHaloRadius on every side.
        char& mark = seen[at(c.x + dx, c.y + dy)];
        if (mark & 2) continue;
        mark |= 2;
        piece.halo.push_back({c.x + dx, c.y + dy});
      }
    }
  }
}

// Turns exits between different non-shelf pieces into attractions and constraints. Exits are
// grouped per unordered piece pair, and a two-way exit is collected once from each end, so it
// appears twice in its pair.
void Layouter::buildLinks() {
  const auto& rooms = model_.rooms();
  struct Collected {
    Cell a, b;
    int dir;
    double weight;
  };
  struct Pair {
    int a, b;
    std::vector<Collected> exits;
  };
  std::vector<Pair> pairs;
  std::unordered_map<std::uint64_t, std::size_t> pairIndex;

  for (std::size_t p = 0; p < pieces_.size(); ++p) {
    if (pieces_[p].shelf) continue;
    for (std::uint32_t r : pieces_[p].rooms) {
      const Room& room = rooms[r];
      for (const Exit& exit : room.exits) {
        const Room* target = model_.room(exit.to);
        if (!target) continue;
        const auto targetIndex = std::size_t(target - rooms.data());
        const int q = pieceOfRoom_[targetIndex];
        // Skip targets outside any piece (hidden zones), in the same piece, or in a shelf piece.
        if (q < 0 || q == int(p) || pieces_[std::size_t(q)].shelf) continue;
        // A room with several horizontal ways to one room does not say where that room lies.
        int horizontalDirs = 0;
        // Bit mask of distinct horizontal directions already counted from this room to exit.to.
        unsigned seenDirs = 0;
        for (const Exit& other : room.exits) {
          if (other.to != exit.to || isVertical(other.dir) || (seenDirs >> other.dir) & 1) continue;
          seenDirs |= 1u << other.dir;
          ++horizontalDirs;
        }
        if (horizontalDirs >= 2) continue;
        // An exit that the target answers with the reverse direction counts double.
        double weight = 1;
        const int back = reverseDirection(exit.dir);
        for (const Exit& e : target->exits) {
          if (e.dir == back && e.to == room.vnum) {
            weight = 2;
            break;
          }
        }
        Collected c;
        int a = int(p), b = q;
        // Stored with a as the lower piece index; when swapped, the ends trade places and the
        // direction is reversed, so every entry reads from piece a to piece b.
        if (a < b) {
          c = {{room.x, room.y}, {target->x, target->y}, exit.dir, weight};
        } else {
          std::swap(a, b);
          c = {{target->x, target->y}, {room.x, room.y}, reverseDirection(exit.dir), weight};
        }
        // Both indexes fit in 32 bits, so the packed key is unique per ordered pair.
        const std::uint64_t key = (std::uint64_t(std::uint32_t(a)) << 32) | std::uint32_t(b);
        auto [it, inserted] = pairIndex.emplace(key, pairs.size());
        if (inserted) pairs.push_back({a, b, {}});
        pairs[it->second].exits.push_back(c);
      }
    }
  }

  // Each exit wants b's room at a's room plus kLinkSpacing steps along the exit, so B's position =
  // A's position + (a + 5v - b). The offsets average this over the pair's exits. The pair's weight
  // h is the strongest single exit after vertical scaling. Example: if one two-way exit with plane
  // vector (1, 0) joins cells (0, 0) and (0, 0), both entries give offset (5, 0) and h = 2.
  for (const Pair& pair : pairs) {
    double h = 0, sx = 0, sy = 0;
    std::vector<const Collected*> directional;
    for (const Collected& c : pair.exits) {
      const auto v = planeVector(c.dir);
      sx += c.a.x + kLinkSpacing * v[0] - c.b.x;
      sy += c.a.y + kLinkSpacing * v[1] - c.b.y;
      const double w = isVertical(c.dir) ? c.weight * kVerticalWeightFactor : c.weight;
      h = std::max(h, w);
      if (!isVertical(c.dir)) directional.push_back(&c);
    }
    const double n = double(pair.exits.size());
    const double ox = sx / n, oy = sy / n;
    Piece& A = pieces_[std::size_t(pair.a)];
    Piece& B = pieces_[std::size_t(pair.b)];
    // B wants A's position plus the offset; A wants B's position minus it.
    B.attractions.push_back({pair.a, ox, oy, h});
    A.attractions.push_back({pair.b, -ox, -oy, h});
    // Only horizontal exits give constraints, and they share h equally. The two entries of one
    // two-way exit each get weight 1 when h = 2. With no horizontal exits the loop does not run,
    // so k = 0 is never divided by.
    const double k = double(directional.size());
    for (const Collected* c : directional) {
      const auto v = planeVector(c->dir);
      A.constraints.push_back({pair.b, c->a, c->b, v[0], v[1], h / k});
      B.constraints.push_back({pair.a, c->b, c->a, -v[0], -v[1], h / k});
    }
  }
}

// Picks the piece with the most rooms, among the preferred zone's pieces when any exist. Strict >
// keeps the lowest index on ties.
void Layouter::chooseRoot() {
  bool preferred = false;
  for (const Piece& p : pieces_) preferred = preferred || p.zoneVnum == kPreferredRootZone;
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    if (preferred && pieces_[i].zoneVnum != kPreferredRootZone) continue;
    if (root_ < 0 || pieces_[i].size() > pieces_[std::size_t(root_)].size()) root_ = int(i);
  }
}

// A loose piece is a non-root piece of fewer than 3 rooms with no attractions. It is dropped when
// its zone also has a piece of 3 or more rooms, or has more than 3 loose pieces. Example: a zone
// of only two single-room pieces keeps both, while one of four such pieces drops all four.
void Layouter::dropLoosePieces() {
  const std::size_t zoneCount = model_.zones().size();
  std::vector<int> loose(zoneCount, 0);
  std::vector<char> hasLarge(zoneCount, 0);
  const auto isLoose = [&](std::size_t i) {
    return int(i) != root_ && pieces_[i].size() < 3 && pieces_[i].attractions.empty();
  };
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    if (pieces_[i].size() >= 3) hasLarge[std::size_t(pieces_[i].zone)] = 1;
    if (isLoose(i)) ++loose[std::size_t(pieces_[i].zone)];
  }
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    const auto z = std::size_t(pieces_[i].zone);
    if (isLoose(i) && (hasLarge[z] || loose[z] > 3)) pieces_[i].kept = false;
  }
}

// Only the piece's room cells are tested against the counters. Placed halos cover cells within
// kHaloRadius of placed rooms, so halos may overlap each other but rooms never enter another
// piece's halo. Callers must have checked the cell box with inGrid.
bool Layouter::fits(const Piece& piece, int cx, int cy) {
  const std::uint16_t* grid = grid_.get();
  for (const Cell& c : piece.cells) {
    if (grid[gridIndex(c.x + cx, c.y + cy)] != 0) return false;
  }
  return true;
}

// Marks the piece's halo in the grid and records it as placed. Fails with a too-large error when
// the halo would leave the grid.
bool Layouter::place(int index, Cell at) {
  const Piece& piece = pieces_[std::size_t(index)];
  if (!inGrid(piece.haloMin, piece.haloMax, at)) {
    error_ = std::string(kLayoutTooLarge);
    return false;
  }
  std::uint16_t* grid = grid_.get();
  // Counters rather than flags let overlapping halos be removed one piece at a time by lift.
  for (const Cell& c : piece.halo) ++grid[gridIndex(c.x + at.x, c.y + at.y)];
  pass_.placed[std::size_t(index)] = 1;
  pass_.position[std::size_t(index)] = at;
  return true;
}

// Undoes place. The piece must be placed at its recorded position, or the counters go wrong.
void Layouter::lift(int index) {
  const Piece& piece = pieces_[std::size_t(index)];
  const Cell at = pass_.position[std::size_t(index)];
  std::uint16_t* grid = grid_.get();
  for (const Cell& c : piece.halo) --grid[gridIndex(c.x + at.x, c.y + at.y)];
  pass_.placed[std::size_t(index)] = 0;
}

// Sums the weights of constraints towards placed pieces that would be met with this piece at (cx,
// cy). Unplaced partners add nothing.
double Layouter::score(int index, int cx, int cy) const {
  double total = 0;
  for (const Constraint& c : pieces_[std::size_t(index)].constraints) {
    if (!pass_.placed[std::size_t(c.other)]) continue;
    const Cell other = pass_.position[std::size_t(c.other)];
    const double vx = double(other.x + c.theirs.x) - double(cx + c.mine.x);
    const double vy = double(other.y + c.theirs.y) - double(cy + c.mine.y);
    if (pointsWithin(vx, vy, c.dx, c.dy)) total += c.weight;
  }
  return total;
}

// Tries offsets from (tx, ty) on square rings of growing Chebyshev radius r; ring r holds 8r
// offsets, e.g. 8 at r = 1. A fitting offset wins with a higher score, then with a smaller squared
// distance, then by being visited first. The search stops slack rings after the first ring that
// held a fit, or after kMaxRadius, and places the piece at the winner.
bool Layouter::ringSearch(int index, int tx, int ty, int slack) {
  const Piece& piece = pieces_[std::size_t(index)];
  // The constraints towards placed pieces, with the other end fixed for this search.
  active_.clear();
  for (const Constraint& c : piece.constraints) {
    if (!pass_.placed[std::size_t(c.other)]) continue;
    const Cell other = pass_.position[std::size_t(c.other)];
    // Precomputes each partner room's fixed cell relative to this piece's origin, so scoreAt needs
    // no lookups per offset.
    active_.push_back({other.x + c.theirs.x - c.mine.x, other.y + c.theirs.y - c.mine.y, double(c.dx), double(c.dy),
                       std::sqrt(double(c.dx * c.dx + c.dy * c.dy)), c.weight});
  }
  const auto scoreAt = [this](int cx, int cy) {
    double total = 0;
    for (const ActiveConstraint& a : active_) {
      const double vx = double(a.tx - cx), vy = double(a.ty - cy);
      const double dot = vx * a.dx + vy * a.dy;
      if (dot > 0 && dot > kDirectionCosine * std::sqrt(vx * vx + vy * vy) * a.length) total += a.weight;
    }
    return total;
  };
  // The best score any offset could reach: once an offset has it, only nearer offsets
  // could still win, so the search can skip or stop early with the same answer.
  double bestPossible = 0;
  for (const ActiveConstraint& a : active_) bestPossible += a.weight;
  bool found = false;
  int firstRadius = 0;
  double bestScore = 0;
  std::int64_t bestDistance = 0;
  Cell best;
  const auto consider = [&](int dx, int dy) {
    const int cx = tx + dx, cy = ty + dy;
    // Any offset whose cell box leaves the grid makes the whole search fail, not just that offset.
    if (!inGrid(piece.cellMin, piece.cellMax, {cx, cy})) {
      error_ = std::string(kLayoutTooLarge);
      return;
    }
    const std::int64_t d = std::int64_t(dx) * dx + std::int64_t(dy) * dy;
    // Skips scoring and the fit test when even a full score could not beat the current best.
    if (found && (bestPossible < bestScore || (bestPossible == bestScore && d >= bestDistance))) return;
    const double s = scoreAt(cx, cy);
    if (found && (s < bestScore || (s == bestScore && d >= bestDistance))) return;
    if (!fits(piece, cx, cy)) return;
    found = true;
    bestScore = s;
    bestDistance = d;
    best = {cx, cy};
  };
  for (int r = 0; r <= kMaxRadius; ++r) {
    // Past firstRadius + slack the search ends whether or not better scores might lie further out.
    if (found && r > firstRadius + slack) break;
    // Every offset on ring r or beyond has squared distance at least r * r. Once the best has the
    // full score and a distance no greater than that, none can beat it, since equal distance
    // loses.
    if (found && bestScore >= bestPossible && bestDistance <= std::int64_t(r) * r) {
      // Nothing from here on can win; the rings the full search would still visit must
      // lie inside the grid all the same.
      const int last = std::min(firstRadius + slack, kMaxRadius);
      if (!inGrid({piece.cellMin.x - last, piece.cellMin.y - last}, {piece.cellMax.x + last, piece.cellMax.y + last},
                  {tx, ty})) {
        error_ = std::string(kLayoutTooLarge);
        return false;
      }
      break;
    }
    const bool before = found;
    if (r == 0) {
      consider(0, 0);
    } else {
      // The loops stop at the first error; consider has already set error_.
      for (int i = -r; i <= r && error_.empty(); ++i) {
        consider(i, -r);
        consider(i, r);
      }
      for (int i = -r + 1; i <= r - 1 && error_.empty(); ++i) {
        consider(-r, i);
        consider(r, i);
      }
    }
    if (!error_.empty()) return false;
    if (found && !before) firstRadius = r;
  }
  // No fitting offset within kMaxRadius rings.
  if (!found) {
    error_ = std::string(kLayoutNoRoom);
    return false;
  }
  return place(index, best);
}

// Weighted mean of the positions wanted by placed attractors, rounded half up; target is left
// untouched when none is placed. Example: wanted (10, 0) with weight 2 and (0, 0) with weight 1
// give 20/3 = 6.67, so x = 7.
bool Layouter::attractionTarget(int index, Cell& target) const {
  double sx = 0, sy = 0, sw = 0;
  for (const Attraction& a : pieces_[std::size_t(index)].attractions) {
    if (!pass_.placed[std::size_t(a.other)]) continue;
    const Cell p = pass_.position[std::size_t(a.other)];
    sx += a.weight * (p.x + a.ox);
    sy += a.weight * (p.y + a.oy);
    sw += a.weight;
  }
  if (sw <= 0) return false;
  target = {roundHalfUp(sx / sw), roundHalfUp(sy / sw)};
  return true;
}

// Places a piece with no placed attractor and no placed zone-mate in rows below the map, and marks
// it unlinked. The first call of a pass takes the bounding box of all placed halos and starts a
// row kShelfGap below it. Later calls move the cursor right and wrap to a new row when a piece
// would pass rowEnd_.
bool Layouter::shelve(int index) {
  if (!shelving_) {
    // The occupied cells are exactly the halos of the placed pieces.
    shelving_ = true;
    // The root is placed before any shelving, so at least one placed piece sets the box.
    bool any = false;
    int minX = 0, maxX = 0, maxY = 0;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      if (!pass_.placed[i]) continue;
      const Cell at = pass_.position[i];
      const Piece& p = pieces_[i];
      if (!any || p.haloMin.x + at.x < minX) minX = p.haloMin.x + at.x;
      if (!any || p.haloMax.x + at.x > maxX) maxX = p.haloMax.x + at.x;
      if (!any || p.haloMax.y + at.y > maxY) maxY = p.haloMax.y + at.y;
      any = true;
    }
    cursor_ = rowStart_ = minX;
    rowEnd_ = maxX;
    rowY_ = maxY + kShelfGap;
    rowHeight_ = 0;
  }
  const Piece& piece = pieces_[std::size_t(index)];
  // Width and height come from the largest cell coordinates in the piece's own frame.
  const int width = 1 + std::max_element(piece.cells.begin(), piece.cells.end(), [](Cell a, Cell b) {
                          return a.x < b.x;
                        })->x;
  const int height = 1 + std::max_element(piece.cells.begin(), piece.cells.end(), [](Cell a, Cell b) {
                           return a.y < b.y;
                         })->y;
  // A piece at the row start is placed even when it is wider than the row, so rows always advance.
  if (cursor_ > rowStart_ && cursor_ + width > rowEnd_) {
    cursor_ = rowStart_;
    rowY_ += rowHeight_ + kShelfGap;
    rowHeight_ = 0;
  }
  // The ring search may move the piece from the cursor when that spot is taken.
  if (!ringSearch(index, cursor_, rowY_, kSlack)) return false;
  pass_.unlinked[std::size_t(index)] = 1;
  cursor_ += width + kShelfGap;
  rowHeight_ = std::max(rowHeight_, height);
  return true;
}

// Moves each placed non-root piece that has constraints again, larger pieces first, towards its
// attraction target, and searches wider than the first placement did. A move is undone when it
// lowers the piece's score. Rounds repeat until one moves nothing, at most kRefineRounds.
bool Layouter::refine() {
  std::vector<int> movable;
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    if (int(i) != root_ && pass_.placed[i] && !pieces_[i].constraints.empty()) movable.push_back(int(i));
  }
  // stable_sort keeps index order among pieces of equal size, so refinement is deterministic.
  std::stable_sort(movable.begin(), movable.end(), [&](int a, int b) {
    return pieces_[std::size_t(a)].size() > pieces_[std::size_t(b)].size();
  });
  for (int round = 0; round < kRefineRounds; ++round) {
    int moves = 0;
    for (int index : movable) {
      const Cell old = pass_.position[std::size_t(index)];
      const double oldScore = score(index, old.x, old.y);
      lift(index);
      // Without any placed attractor the search is centred on the old position.
      Cell target = old;
      attractionTarget(index, target);
      if (!ringSearch(index, target.x, target.y, kRefineSlack)) return false;
      const Cell now = pass_.position[std::size_t(index)];
      // The old spot is not always among the rings searched, so a worse result is put back there.
      // The old cells were free before the lift and nothing else moved, so only a grid-bound error
      // could make place fail.
      if (score(index, now.x, now.y) < oldScore) {
        lift(index);
        if (!place(index, old)) return false;
      } else if (!(now == old)) {
        ++moves;
      }
    }
    if (moves == 0) break;
  }
  return true;
}

// Places every kept piece once, the root first at the origin, then refines and scores the result.
// With targets given, pieces are searched around those relaxed positions instead of their
// attraction targets. Each step takes the first case that applies: a piece pulled by placed
// neighbours, then a piece of a zone already on the map, then a shelved piece.
bool Layouter::runPass(const std::vector<std::array<double, 2>>* targets) {
  const std::size_t count = pieces_.size();
  // Clear the grid by lifting what the last pass placed.
  for (std::size_t i = 0; i < pass_.placed.size(); ++i) {
    if (pass_.placed[i]) lift(int(i));
  }
  pass_.placed.assign(count, 0);
  pass_.position.assign(count, Cell{});
  pass_.unlinked.assign(count, 0);
  pass_.order.clear();
  shelving_ = false;

  if (!ringSearch(root_, 0, 0, kSlack)) return false;
  pass_.order.push_back(root_);
  std::size_t remaining = 0;
  for (const Piece& p : pieces_) remaining += p.kept ? 1 : 0;
  // The root is always kept, because dropLoosePieces never marks it loose.
  --remaining;

  // How many placed neighbours each piece has, kept current as pieces are placed.
  std::vector<int> placedNeighbours(count, 0);
  const auto notePlaced = [&](int index) {
    for (const Attraction& a : pieces_[std::size_t(index)].attractions) ++placedNeighbours[std::size_t(a.other)];
  };
  notePlaced(root_);

  while (remaining > 0) {
    int pick = -1;
    double pickWeight = 0;
    // Choose the unplaced kept piece with the most attraction weight from placed pieces. Ties go
    // to the larger piece, then the lower index. Attraction weights are at least
    // kVerticalWeightFactor, so any candidate has w > 0.
    for (std::size_t i = 0; i < count; ++i) {
      if (pass_.placed[i] || !pieces_[i].kept || placedNeighbours[i] == 0) continue;
      double w = 0;
      for (const Attraction& a : pieces_[i].attractions) {
        if (pass_.placed[std::size_t(a.other)]) w += a.weight;
      }
      if (pick < 0 || w > pickWeight ||
          (w == pickWeight && pieces_[i].size() > pieces_[std::size_t(pick)].size())) {
        pick = int(i);
        pickWeight = w;
      }
    }
    if (pick >= 0) {
      Cell target;
      if (targets) {
        // Relaxed targets are indexed by piece, the same as the pass arrays.
        target = {roundHalfUp((*targets)[std::size_t(pick)][0]), roundHalfUp((*targets)[std::size_t(pick)][1])};
      } else {
        attractionTarget(pick, target);
      }
      bool unlinked = false;
      // A piece inherits unlinked from any placed attractor that has it.
      for (const Attraction& a : pieces_[std::size_t(pick)].attractions) {
        if (pass_.placed[std::size_t(a.other)] && pass_.unlinked[std::size_t(a.other)]) unlinked = true;
      }
      if (!ringSearch(pick, target.x, target.y, kSlack)) return false;
      pass_.unlinked[std::size_t(pick)] = unlinked;
    } else {
      // Nothing attracted: another piece of a zone already on the map goes near it.
      std::vector<char> zonePlaced(model_.zones().size(), 0);
      for (std::size_t i = 0; i < count; ++i) {
        if (pass_.placed[i]) zonePlaced[std::size_t(pieces_[i].zone)] = 1;
      }
      for (std::size_t i = 0; i < count; ++i) {
        if (pass_.placed[i] || !pieces_[i].kept || !zonePlaced[std::size_t(pieces_[i].zone)]) continue;
        if (pick < 0 || pieces_[i].size() > pieces_[std::size_t(pick)].size()) pick = int(i);
      }
      if (pick >= 0) {
        double sx = 0, sy = 0, n = 0;
        bool unlinked = false;
        for (std::size_t i = 0; i < count; ++i) {
          if (!pass_.placed[i] || pieces_[i].zone != pieces_[std::size_t(pick)].zone) continue;
          const Cell at = pass_.position[i];
          for (const Cell& c : pieces_[i].cells) {
            sx += c.x + at.x;
            sy += c.y + at.y;
            n += 1;
          }
          unlinked = unlinked || pass_.unlinked[i];
        }
        if (!ringSearch(pick, roundHalfUp(sx / n), roundHalfUp(sy / n), kSlack)) return false;
        pass_.unlinked[std::size_t(pick)] = unlinked;
      } else {
        // No unplaced kept piece is pulled or has a zone-mate on the map; shelve the largest.
        // remaining > 0 guarantees that pick is found.
        for (std::size_t i = 0; i < count; ++i) {
          if (pass_.placed[i] || !pieces_[i].kept) continue;
          if (pick < 0 || pieces_[i].size() > pieces_[std::size_t(pick)].size()) pick = int(i);
        }
        if (!shelve(pick)) return false;
      }
    }
    pass_.order.push_back(pick);
    notePlaced(pick);
    --remaining;
  }

  if (!refine()) return false;
  // Quality sums every placed piece's met constraints. Constraints come in mirrored pairs, so one
  // met link can count from both ends.
  pass_.quality = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (pass_.placed[i]) pass_.quality += score(int(i), pass_.position[i].x, pass_.position[i].y);
  }
  return true;
}

// Starts from the first pass's positions and repeatedly moves each non-root attracted piece, in
// first-pass order, to the weighted mean of what its placed attractors want. Moves take effect at
// once within a sweep. Overlap is ignored, and the root stays fixed as the anchor. The result
// feeds runPass as real-valued targets.
std::vector<std::array<double, 2>> Layouter::relax(const Pass& first) const {
  std::vector<std::array<double, 2>> at(pieces_.size(), {0, 0});
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    at[i] = {double(first.position[i].x), double(first.position[i].y)};
  }
  std::vector<int> moving;
  for (int index : first.order) {
    if (index != root_ && !pieces_[std::size_t(index)].attractions.empty()) moving.push_back(index);
  }
  for (int sweep = 0; sweep < kRelaxSweeps; ++sweep) {
    for (int index : moving) {
      double sx = 0, sy = 0, sw = 0;
      for (const Attraction& a : pieces_[std::size_t(index)].attractions) {
        if (!first.placed[std::size_t(a.other)]) continue;
        sx += a.weight * (at[std::size_t(a.other)][0] + a.ox);
        sy += a.weight * (at[std::size_t(a.other)][1] + a.oy);
        sw += a.weight;
      }
      if (sw > 0) at[std::size_t(index)] = {sx / sw, sy / sw};
    }
  }
  return at;
}

// Builds the result from pass_: room coordinates are each room's own cell plus its piece position.
// The grid is not read, so this works after pass_ was replaced by the first pass.
LayoutResult Layouter::output() const {
  LayoutResult result;
  const auto& rooms = model_.rooms();
  std::vector<std::array<double, 2>> roomAt(rooms.size());
  std::vector<char> roomPlaced(rooms.size(), 0);
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    if (!pass_.placed[i]) continue;
    const Cell at = pass_.position[i];
    for (std::uint32_t r : pieces_[i].rooms) {
      roomAt[r] = {double(rooms[r].x + at.x), double(rooms[r].y + at.y)};
      roomPlaced[r] = 1;
    }
  }

  // Zones in file order, from their placed pieces.
  std::vector<std::vector<int>> zonePieces(model_.zones().size());
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    if (pass_.placed[i]) zonePieces[std::size_t(pieces_[i].zone)].push_back(int(i));
  }
  std::vector<char> zoneLinked(model_.zones().size(), 0);
  std::vector<std::array<int, 2>> cells;
  for (const Zone& zone : model_.zones()) {
    const auto& list = zonePieces[std::size_t(zone.index)];
    if (list.empty()) continue;
    // The zone's main piece is its largest placed piece, the first on ties. Its cell mean gives
    // the zone centre, and its unlinked flag gives linked.
    int main = list[0];
    for (int p : list) {
      if (pieces_[std::size_t(p)].size() > pieces_[std::size_t(main)].size()) main = p;
    }
    LayoutZone out;
    out.vnum = zone.vnum;
    const Cell mainAt = pass_.position[std::size_t(main)];
    double sx = 0, sy = 0;
    for (const Cell& c : pieces_[std::size_t(main)].cells) {
      sx += c.x + mainAt.x;
      sy += c.y + mainAt.y;
    }
    const double n = double(pieces_[std::size_t(main)].cells.size());
    out.x = sx / n;
    out.y = sy / n;
    cells.clear();
    // The outline traces every placed room of the zone, across all its pieces.
    for (int p : list) {
      const Cell at = pass_.position[std::size_t(p)];
      for (std::uint32_t r : pieces_[std::size_t(p)].rooms) cells.push_back({rooms[r].x + at.x, rooms[r].y + at.y});
    }
    out.outline = traceOutline(cells);
    out.linked = !pass_.unlinked[std::size_t(main)];
    zoneLinked[std::size_t(zone.index)] = out.linked ? 1 : 0;
    result.zones.push_back(std::move(out));
  }

  // Links between rooms of different zones, one per room pair.
  std::vector<char> shelfZone(model_.zones().size(), 0);
  // All pieces of one zone share the same shelf flag, so the last one written is right.
  for (const Piece& p : pieces_) shelfZone[std::size_t(p.zone)] = p.shelf;
  std::unordered_map<std::uint64_t, char> seenPairs;
  for (std::size_t r = 0; r < rooms.size(); ++r) {
    if (!roomPlaced[r]) continue;
    const Room& room = rooms[r];
    for (const Exit& exit : room.exits) {
      const Room* target = model_.room(exit.to);
      if (!target) continue;
      const auto t = std::size_t(target - rooms.data());
      // Only exits between placed rooms of different zones, where both zones are non-shelf and
      // linked, become links.
      if (!roomPlaced[t] || target->zone == room.zone) continue;
      if (shelfZone[std::size_t(room.zone)] || shelfZone[std::size_t(target->zone)]) continue;
      if (!zoneLinked[std::size_t(room.zone)] || !zoneLinked[std::size_t(target->zone)]) continue;
      // Keyed by the unordered room pair, so a two-way exit yields one link, taken from the lower
      // room index first.
      const std::uint64_t key = r < t ? (std::uint64_t(r) << 32 | t) : (std::uint64_t(t) << 32 | r);
      if (!seenPairs.emplace(key, 1).second) continue;
      const double vx = roomAt[t][0] - roomAt[r][0];
      const double vy = roomAt[t][1] - roomAt[r][1];
      const auto d = planeVector(exit.dir);
      // True when the rooms end within kTrueLinkDistance and the exit is vertical or points the
      // way they actually lie.
      const bool near = vx * vx + vy * vy <= kTrueLinkDistance * kTrueLinkDistance;
      const bool isTrue = near && (isVertical(exit.dir) || pointsWithin(vx, vy, d[0], d[1]));
      result.links.push_back({room.vnum, target->vnum, model_.zones()[std::size_t(room.zone)].vnum,
                              model_.zones()[std::size_t(target->zone)].vnum, isTrue});
    }
  }

  // Saved positions move a zone with its rooms; links keep their flags.
  std::vector<std::array<double, 2>> shift(model_.zones().size(), {0, 0});
  std::size_t z = 0;
  for (const Zone& zone : model_.zones()) {
    if (zonePieces[std::size_t(zone.index)].empty()) continue;
    LayoutZone& out = result.zones[z++];
    if (!zone.info || !zone.info->position) continue;
    const double dx = (*zone.info->position)[0] - out.x;
    const double dy = (*zone.info->position)[1] - out.y;
    out.x = (*zone.info->position)[0];
    out.y = (*zone.info->position)[1];
    // Outline rings are flat x, y lists in outline units, so the shift is scaled by kOutlineScale.
    for (auto& ring : out.outline) {
      for (std::size_t k = 0; k + 1 < ring.size(); k += 2) {
        ring[k] += dx * kOutlineScale;
        ring[k + 1] += dy * kOutlineScale;
      }
    }
    shift[std::size_t(zone.index)] = {dx, dy};
  }

  bool any = false;
  for (std::size_t r = 0; r < rooms.size(); ++r) {
    if (!roomPlaced[r]) continue;
    const auto& s = shift[std::size_t(rooms[r].zone)];
    const std::array<double, 2> at{roomAt[r][0] + s[0], roomAt[r][1] + s[1]};
    result.rooms.push_back({rooms[r].vnum, at});
    // Bounds start at the first placed room; with no placed rooms they stay at their default.
    if (!any) {
      result.bounds = {at[0], at[1], at[0], at[1]};
      any = true;
    }
    result.bounds.x0 = std::min(result.bounds.x0, at[0]);
    result.bounds.y0 = std::min(result.bounds.y0, at[1]);
    result.bounds.x1 = std::max(result.bounds.x1, at[0]);
    result.bounds.y1 = std::max(result.bounds.y1, at[1]);
  }
  return result;
}

// Order matters: buildLinks needs pieceOfRoom_, and chooseRoot and dropLoosePieces need the
// attractions. The grid is one zeroed 4096 by 4096 block of 16-bit counters. A failure in either
// pass fails the whole run.
Result<LayoutResult> Layouter::run() {
  buildPieces();
  if (pieces_.empty()) return Result<LayoutResult>::success({});
  buildLinks();
  chooseRoot();
  dropLoosePieces();
  grid_.reset(static_cast<std::uint16_t*>(std::calloc(std::size_t(kGridSide) * kGridSide, sizeof(std::uint16_t))));
  if (!grid_) return Result<LayoutResult>::failure(std::string(kLayoutTooLarge));

  if (!runPass(nullptr)) return Result<LayoutResult>::failure(error_);
  const Pass first = pass_;
  const auto targets = relax(first);
  if (!runPass(&targets)) return Result<LayoutResult>::failure(error_);
  // The second pass is kept on equal quality. Restoring the first pass leaves the grid out of
  // step, which output does not read.
  if (pass_.quality < first.quality) pass_ = first;
  return Result<LayoutResult>::success(output());
}

// Whole numbers under 1e15 in magnitude are written as integers, so 3.0 becomes "3". Others use 15
// significant digits, which read back as 0.1 for 0.1, and fall back to 17 digits when 15 do not
// read back exactly.
void appendNumber(std::string& out, double v) {
  char buffer[32];
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(v));
    out.append(buffer, end);
    return;
  }
  // The shortest of 15 or 17 significant digits that reads back as the same number.
  int length = std::snprintf(buffer, sizeof buffer, "%.15g", v);
  if (std::strtod(buffer, nullptr) != v) length = std::snprintf(buffer, sizeof buffer, "%.17g", v);
  out.append(buffer, std::size_t(length));
}

void appendInteger(std::string& out, std::int64_t v) {
  // 24 bytes hold any 64-bit integer, sign included.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, end);
}

}  // namespace

// A fresh Layouter for each call, since its state is not reset between runs.
Result<LayoutResult> layoutWorld(const WorldModel& model) { return Layouter(model).run(); }

// Writes the layout as compact JSON by hand. Rooms map vnum keys to [x, y], zones map vnum keys to
// their centre, outline rings and linked flag, and links follow as an array, then bounds and the
// outline scale.
std::string layoutToJsonText(const LayoutResult& layout) {
  std::string out;
  // Rough size guess so the string rarely grows while appending.
  out.reserve(layout.rooms.size() * 24 + layout.zones.size() * 400 + layout.links.size() * 80 + 128);
  out += "{\"rooms\":{";
  bool first = true;
  for (const auto& [vnum, at] : layout.rooms) {
    if (!first) out += ',';
    first = false;
    out += '"';
    appendInteger(out, vnum);
    out += "\":[";
    appendNumber(out, at[0]);
    out += ',';
    appendNumber(out, at[1]);
    out += ']';
  }
  out += "},\"zones\":{";
  first = true;
  for (const LayoutZone& zone : layout.zones) {
    if (!first) out += ',';
    first = false;
    out += '"';
    appendInteger(out, zone.vnum);
    out += "\":{\"vnum\":";
    appendInteger(out, zone.vnum);
    out += ",\"x\":";
    appendNumber(out, zone.x);
    out += ",\"y\":";
    appendNumber(out, zone.y);
    out += ",\"outline\":[";
    for (std::size_t r = 0; r < zone.outline.size(); ++r) {
      if (r) out += ',';
      out += '[';
      for (std::size_t k = 0; k < zone.outline[r].size(); ++k) {
        if (k) out += ',';
        appendNumber(out, zone.outline[r][k]);
      }
      out += ']';
    }
    out += "],\"linked\":";
    out += zone.linked ? "true" : "false";
    out += '}';
  }
  out += "},\"links\":[";
  for (std::size_t i = 0; i < layout.links.size(); ++i) {
    const LayoutLink& link = layout.links[i];
    if (i) out += ',';
    out += "{\"from\":";
    appendInteger(out, link.from);
    out += ",\"to\":";
    appendInteger(out, link.to);
    out += ",\"fromZone\":";
    appendInteger(out, link.fromZone);
    out += ",\"toZone\":";
    appendInteger(out, link.toZone);
    out += ",\"true\":";
    out += link.isTrue ? "true" : "false";
    out += '}';
  }
  out += "],\"bounds\":{\"x0\":";
  appendNumber(out, layout.bounds.x0);
  out += ",\"y0\":";
  appendNumber(out, layout.bounds.y0);
  out += ",\"x1\":";
  appendNumber(out, layout.bounds.x1);
  out += ",\"y1\":";
  appendNumber(out, layout.bounds.y1);
  out += "},\"outlineScale\":4}";
  return out;
}

// Loads the world JSON and lays it out, returning either {"layout": ...} or {"error": message}
// from whichever step failed first.
std::string layoutWorldText(std::string_view worldJsonText, bool showHidden) {
  WorldModel::Options options;
  options.showHidden = showHidden;
  auto model = WorldModel::load(worldJsonText, options);
  if (!model.ok) return dumpJson(Json{{"error", model.error}});
  auto layout = layoutWorld(*model.value);
  if (!layout.ok) return dumpJson(Json{{"error", layout.error}});
  return "{\"layout\":" + layoutToJsonText(layout.value) + "}";
}

}  // namespace kestrel::world
