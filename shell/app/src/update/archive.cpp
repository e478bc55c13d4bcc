/*
 * Unpacks a gzip-compressed tar package into a destination folder. gunzip inflates the whole
 * package into memory under a byte limit. unpackTarGz then walks the 512-byte tar blocks, checking
 * each header's checksum and size, and folds pax 'x' records and 'L' long names into the name of
 * the entry that follows. Every name passes through safeRelative before anything is written. Only
 * directories and regular files are written, and any failure returns at once, leaving files
 * already written on disk.
 */
#include "archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace kestrel::shell::update {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kBlock = 512;

Failure broken(std::string_view why) { return Failure{"the package is damaged (" + std::string(why) + ")"}; }

Outcome<std::string> gunzip(std::string_view package, std::size_t limit) {
  z_stream stream{};
  // 16 + MAX_WBITS makes zlib expect a gzip wrapper, so a raw zlib or unrelated stream fails in
  // inflate and is reported as not a gzip file.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return Failure{"the package could not be unpacked"};
  std::string out;
  std::vector<char> buffer(256 * 1024);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(package.data()));
  stream.avail_in = static_cast<uInt>(package.size());
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) {
      inflateEnd(&stream);
      // Each pass hands inflate a fresh empty buffer, so Z_BUF_ERROR can only mean the input ran
      // out before the stream ended.
      if (status == Z_BUF_ERROR) return broken("it ends too early");
      return broken("it is not a gzip file");
    }
    const std::size_t produced = buffer.size() - stream.avail_out;
    // The check runs before appending. With a 1 MiB limit, 900 KiB already out and 256 KiB
    // produced, the total is 1156 KiB, so it fails and nothing more is kept.
    if (out.size() + produced > limit) {
      inflateEnd(&stream);
      return Failure{"the package unpacks to more than the allowed size"};
    }
    out.append(buffer.data(), produced);
    // If the input is used up but nothing came out and the stream has not ended, another pass
    // would loop forever, so the package is treated as cut short.
    if (status == Z_OK && produced == 0 && stream.avail_in == 0) {
      inflateEnd(&stream);
      return broken("it ends too early");
    }
  }
  inflateEnd(&stream);
  return out;
}

// Stops at the first NUL but reads at most length bytes, so a name that fills all 100 bytes with
// no terminator is still read whole.
std::string field(const char* header, std::size_t offset, std::size_t length) {
  const char* start = header + offset;
  return std::string(start, strnlen(start, length));
}

std::optional<std::uint64_t> numberField(const char* header, std::size_t offset, std::size_t length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(header + offset);
  // In base-256 the bits of the first byte are dropped, and the remaining bytes form a big-endian
  // number. The shift check gives nullopt before any bits would be lost past 64.
  if (bytes[0] & 0x80) {  // base-256, for sizes beyond the octal field
    std::uint64_t value = 0;
    for (std::size_t i = 1; i < length; ++i) {
      if (value >> 56) return std::nullopt;
      value = (value << 8) | bytes[i];
    }
    return value;
  }
  std::uint64_t value = 0;
  bool digits = false;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = static_cast<char>(bytes[i]);
    // Leading spaces are skipped and a NUL or space ends the number. For example "0000644\0" gives
    // 420, and a field of only NULs gives 0.
    if (c == ' ' && !digits) continue;
    if (c == '\0' || c == ' ') break;
    if (c < '0' || c > '7') return std::nullopt;
    if (value >> 60) return std::nullopt;
    value = value * 8 + static_cast<std::uint64_t>(c - '0');
    digits = true;
  }
  return value;
}

bool checksumValid(const char* header) {
  const auto stored = numberField(header, 148, 8);
  if (!stored) return false;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    // The checksum field's own 8 bytes count as spaces (8 × 32 = 256), and every other byte counts
    // as unsigned.
    sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
  }
  return sum == *stored;
}

// The relative path an entry names, or nullopt when it would leave the
// destination (absolute, "..", empty).
std::optional<fs::path> safeRelative(std::string_view name) {
  // Any backslash rejects the name outright rather than being read as a separator.
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return std::nullopt;
  fs::path out;
  std::size_t start = 0;
  // Empty and "." parts are dropped, so "a/./b/" becomes "a/b". Any ".." part rejects the whole
  // name, even "a/../b", which would stay inside.
  while (start <= name.size()) {
    const std::size_t end = name.find('/', start);
    const std::string_view part = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") out /= std::string(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (out.empty()) return fs::path();  // "./": the destination itself
  return out;
}

// The records of a pax extended header: "<length> <key>=<value>\n".
void readPax(std::string_view data, std::string& path, std::uint64_t& size, bool& sizeGiven) {
  // Each record's length counts its digits, the space and the newline. For example "17
  // path=bin/tool\n" is 17 bytes. A malformed length stops reading, but values already read are
  // kept.
  while (!data.empty()) {
    const std::size_t space = data.find(' ');
    if (space == std::string_view::npos) return;
    std::size_t length = 0;
    for (char c : data.substr(0, space)) {
      if (c < '0' || c > '9') return;
      length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    if (length <= space + 1 || length > data.size()) return;
    std::string_view record = data.substr(space + 1, length - space - 1);
    if (!record.empty() && record.back() == '\n') record.remove_suffix(1);
    const std::size_t equals = record.find('=');
    if (equals != std::string_view::npos) {
      const std::string_view key = record.substr(0, equals);
      const std::string_view value = record.substr(equals + 1);
      if (key == "path") path = std::string(value);
      if (key == "size") {
        std::uint64_t n = 0;
        for (char c : value) n = n * 10 + static_cast<std::uint64_t>(c - '0');
        size = n;
        sizeGiven = true;
      }
    }
    data.remove_prefix(length);
  }
}

// Creates missing parent folders first. Anything already at the path, even a dangling link, counts
// as a name used twice.
Outcome<void> writeFile(const fs::path& path, std::string_view content, bool executable) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) return Failure{"could not create " + path.parent_path().string() + " (" + error.message() + ")"};
  if (fs::exists(fs::symlink_status(path))) return broken("it names a file twice");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) return Failure{"could not write " + path.string()};
  }
  // Only whether an execute bit is set survives: the file gets 0755 or 0644, whatever else the
  // header's mode held.
  const auto permissions = executable ? fs::perms(0755) : fs::perms(0644);
  fs::permissions(path, permissions, fs::perm_options::replace, error);
  if (error) return Failure{"could not set the permissions of " + path.string() + " (" + error.message() + ")"};
  return Outcome<void>::success();
}

}  // namespace

Outcome<void> unpackTarGz(std::string_view package, const fs::path& destination, std::size_t maxUnpackedBytes) {
  auto unpacked = gunzip(package, maxUnpackedBytes);
  if (!unpacked.ok()) return Failure{unpacked.error()};
  const std::string& tar = unpacked.value();

  std::size_t at = 0;
  std::string longName;
  std::string paxPath;
  std::uint64_t paxSize = 0;
  bool paxSizeGiven = false;
  bool ended = false;
  // Runs while a whole header block remains. Leftover bytes shorter than a block without an
  // all-zero end block fall through to the "ends too early" failure.
  while (at + kBlock <= tar.size()) {
    const char* header = tar.data() + at;
    if (std::all_of(header, header + kBlock, [](char c) { return c == '\0'; })) {
      ended = true;
      break;
    }
    if (!checksumValid(header)) return broken("a header's checksum is wrong");
    const auto headerSize = numberField(header, 124, 12);
    if (!headerSize) return broken("a size is unreadable");
    // A pax size applies only to the next ordinary entry, because the flag is cleared after that
    // entry is named.
    const std::uint64_t size = paxSizeGiven ? paxSize : *headerSize;
    const std::size_t dataStart = at + kBlock;
    // Written as a subtraction so that a huge size cannot overflow dataStart + size.
    if (size > tar.size() - dataStart) return broken("it ends too early");
    const std::string_view data(tar.data() + dataStart, static_cast<std::size_t>(size));
    // Data is padded to whole blocks: a 700-byte entry moves the cursor 1024 bytes past its
    // header.
    at = dataStart + (static_cast<std::size_t>(size) + kBlock - 1) / kBlock * kBlock;

    const char type = header[156];
    if (type == 'x') {
      readPax(data, paxPath, paxSize, paxSizeGiven);
      continue;
    }
    if (type == 'g') continue;  // global pax header: nothing this reader needs
    if (type == 'L') {
      longName = std::string(data.data(), strnlen(data.data(), data.size()));
      continue;
    }

    std::string name;
    // A pax path wins over a long name, which wins over the header's name. The prefix field is
    // joined on only when the ustar magic is present.
    if (!paxPath.empty()) {
      name = paxPath;
    } else if (!longName.empty()) {
      name = longName;
    } else {
      name = field(header, 0, 100);
      const std::string prefix = field(header, 345, 155);
      if (std::memcmp(header + 257, "ustar", 5) == 0 && !prefix.empty()) name = prefix + "/" + name;
    }
    // Cleared here so that each pax or long-name record names exactly one entry.
    paxPath.clear();
    paxSizeGiven = false;
    longName.clear();

    const auto relative = safeRelative(name);
    if (!relative) return broken("it names a file outside its folder: \"" + name + "\"");
    const fs::path target = destination / *relative;
    if (type == '5') {
      std::error_code error;
      fs::create_directories(target, error);
      if (error) return Failure{"could not create " + target.string() + " (" + error.message() + ")"};
      continue;
    }
    // Type '\0' is the old tar marker for a regular file, and '7' is written as a regular file
    // too. An empty relative path means the name was only "." parts.
    if (type == '0' || type == '\0' || type == '7') {
      if (relative->empty()) return broken("a file has no name");
      // An unreadable mode falls back to 0644, so the file is not made executable.
      const auto mode = numberField(header, 100, 8).value_or(0644);
      if (auto written = writeFile(target, data, (mode & 0111) != 0); !written.ok()) return written;
      continue;
    }
    if (type == '1' || type == '2') return broken("it holds a link: \"" + name + "\"");
    return broken("it holds a special file: \"" + name + "\"");
  }
  if (!ended) return broken("it ends too early");
  return Outcome<void>::success();
}

}  // namespace kestrel::shell::update
