// km-asset-pack: turns the front-end build output into the shell's embedded
// asset table.
//
//   km-asset-pack --dist <dir> --blob <out.bin> --index <out.cpp>
//                 [--title <page title>] [--jobs <n>]
//
// Every regular file under <dist> (names starting with "." are skipped) becomes
// one entry keyed by its absolute request path ("/" + the path relative to
// <dist>). Each file is Brotli-compressed on its own; the streams are
// concatenated into <out.bin>, and <out.cpp> holds the sorted index and pulls
// the blob into the object file with the assembler's .incbin directive, so no
// byte of it passes through the C++ compiler.
//
// When <dist> is missing or has no index.html, a small built-in page saying
// that the user interface was not built is stored as "/index.html", so the
// program still builds and starts.
#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kestrel/assets/mime.h"

namespace fs = std::filesystem;
using kestrel::assets::isPrecompressedFormat;
using kestrel::assets::mimeTypeForPath;

namespace {

struct Options {
  fs::path dist;
  fs::path blob;
  fs::path index;
  std::string title = "Application";
  unsigned jobs = 2;
};

struct Item {
  std::string path;  // request path
  fs::path source;   // empty for the built-in page
  std::string data;  // original bytes
  std::string packed;
};

[[noreturn]] void usage(const std::string& why) {
  std::cerr << "km-asset-pack: " << why << "\n"
            << "usage: km-asset-pack --dist <dir> --blob <out.bin> --index <out.cpp>"
               " [--title <text>] [--jobs <n>]\n";
  std::exit(2);
}

Options parseOptions(int argc, char** argv) {
  Options options;
  bool haveDist = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage("missing value for " + arg);
      return argv[++i];
    };
    if (arg == "--dist") {
      options.dist = value();
      haveDist = true;
    } else if (arg == "--blob") {
      options.blob = value();
    } else if (arg == "--index") {
      options.index = value();
    } else if (arg == "--title") {
      options.title = value();
    } else if (arg == "--jobs") {
      const std::string text = value();
      try {
        options.jobs = static_cast<unsigned>(std::max(1, std::stoi(text)));
      } catch (const std::exception&) {
        usage("--jobs needs a number");
      }
    } else {
      usage("unknown argument " + arg);
    }
  }
  if (!haveDist || options.blob.empty() || options.index.empty()) usage("--dist, --blob and --index are required");
  return options;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& data) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, path);
}

std::string htmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string builtInPage(const std::string& title) {
  const std::string t = htmlEscape(title);
  return "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + t +
         "</title>\n<style>body{font:16px/1.5 sans-serif;margin:3em;color:#222;background:#f4f1ea}"
         "code{background:#e6e0d4;padding:0 .3em}</style>\n</head>\n<body>\n<div id=\"root\">\n<h1>" + t +
         "</h1>\n<p>The user interface was not built, so this program has nothing to show.</p>\n"
         "<p>Build the front end (<code>npm run build</code> in <code>web/</code>) and then "
         "rebuild the shell.</p>\n</div>\n</body>\n</html>\n";
}

bool hiddenComponent(const fs::path& relative) {
  for (const fs::path& part : relative) {
    const std::string name = part.string();
    if (!name.empty() && name[0] == '.') return true;
  }
  return false;
}

std::vector<Item> collect(const Options& options) {
  std::vector<Item> items;
  std::error_code ec;
  if (fs::is_directory(options.dist, ec)) {
    for (auto it = fs::recursive_directory_iterator(options.dist, fs::directory_options::follow_directory_symlink);
         it != fs::recursive_directory_iterator(); ++it) {
      if (!it->is_regular_file()) continue;
      const fs::path relative = fs::relative(it->path(), options.dist);
      if (hiddenComponent(relative)) continue;
      Item item;
      item.path = "/" + relative.generic_string();
      item.source = it->path();
      items.push_back(std::move(item));
    }
  }
  const bool haveIndex =
      std::any_of(items.begin(), items.end(), [](const Item& item) { return item.path == "/index.html"; });
  if (!haveIndex) {
    Item page;
    page.path = "/index.html";
    page.data = builtInPage(options.title);
    items.push_back(std::move(page));
    std::cerr << "km-asset-pack: no index.html in " << options.dist.string()
              << "; embedding the built-in \"not built\" page\n";
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.path < b.path; });
  return items;
}

int qualityFor(const Item& item) {
  if (isPrecompressedFormat(item.path)) return 3;  // pictures, fonts, audio: little to gain
  if (item.data.size() > (8u << 20)) return 9;      // large compressible files: keep it quick
  return BROTLI_MAX_QUALITY;
}

void compress(Item& item) {
  if (!item.source.empty()) item.data = readFile(item.source);
  const std::size_t bound = std::max<std::size_t>(BrotliEncoderMaxCompressedSize(item.data.size()), 64);
  item.packed.resize(bound);
  std::size_t packedSize = bound;
  const bool text = std::string_view(mimeTypeForPath(item.path)).rfind("text/", 0) == 0;
  if (!BrotliEncoderCompress(qualityFor(item), BROTLI_DEFAULT_WINDOW, text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
                             item.data.size(), reinterpret_cast<const std::uint8_t*>(item.data.data()),
                             &packedSize, reinterpret_cast<std::uint8_t*>(item.packed.data()))) {
    throw std::runtime_error("Brotli compression failed for " + item.path);
  }
  item.packed.resize(packedSize);
}

void compressAll(std::vector<Item>& items, unsigned jobs) {
  // Largest first, so one big picture does not end up last on one thread.
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    auto size = [&](std::size_t i) -> std::uintmax_t {
      std::error_code ec;
      return items[i].source.empty() ? items[i].data.size() : fs::file_size(items[i].source, ec);
    };
    return size(a) > size(b);
  });
  std::atomic<std::size_t> next{0};
  std::mutex errorMutex;
  std::exception_ptr error;
  auto work = [&] {
    for (;;) {
      const std::size_t n = next.fetch_add(1);
      if (n >= order.size()) return;
      try {
        compress(items[order[n]]);
      } catch (...) {
        std::lock_guard lock(errorMutex);
        if (!error) error = std::current_exception();
      }
    }
  };
  std::vector<std::thread> threads;
  const unsigned count = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(items.size())));
  for (unsigned i = 1; i < count; ++i) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
  if (error) std::rethrow_exception(error);
}

// A C++ string literal holding text.
std::string cppString(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A string for the assembler's .incbin directive.
std::string asmString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string indexSource(const std::vector<Item>& items, const fs::path& blob, std::uint64_t blobSize) {
  std::ostringstream out;
  out << "// Generated by km-asset-pack from the front-end build output. Do not edit.\n"
         "#include <cstdint>\n#include <span>\n\n#include \"kestrel/assets/asset_entry.h\"\n\n"
         "#if !defined(__GNUC__) || !defined(__ELF__)\n"
         "#error \"the embedded asset blob is pulled in with the GNU assembler's .incbin on ELF targets\"\n"
         "#endif\n\n";
  const std::string incbin = ".incbin " + asmString(fs::absolute(blob).generic_string());
  out << "__asm__(\n"
         "    \".section .rodata.kestrel_assets,\\\"a\\\",@progbits\\n\"\n"
         "    \".balign 16\\n\"\n"
         "    \".globl kestrel_assets_blob\\n\"\n"
         "    \".hidden kestrel_assets_blob\\n\"\n"
         "    \".type kestrel_assets_blob, @object\\n\"\n"
         "    \"kestrel_assets_blob:\\n\"\n"
      << "    " << cppString(incbin + "\n") << "\n"
      << "    \".byte 0\\n\"\n"
         "    \".size kestrel_assets_blob, . - kestrel_assets_blob\\n\"\n"
         "    \".previous\\n\");\n\n"
         "extern \"C\" const std::uint8_t kestrel_assets_blob[];\n\n"
         "namespace kestrel::assets {\nnamespace {\n\n"
      << "constexpr std::uint64_t kBlobSize = " << blobSize << "u;\n\n"
      << "constexpr AssetEntry kEntries[] = {\n";
  std::uint64_t offset = 0;
  for (const Item& item : items) {
    out << "    {" << cppString(item.path) << ", " << offset << "u, " << item.packed.size() << "u, "
        << item.data.size() << "u, " << cppString(mimeTypeForPath(item.path)) << "},\n";
    offset += item.packed.size();
  }
  out << "};\n\n}  // namespace\n\n"
         "std::span<const AssetEntry> embeddedEntries() { return kEntries; }\n\n"
         "std::span<const std::uint8_t> embeddedBlob() {\n"
         "  return {kestrel_assets_blob, static_cast<std::size_t>(kBlobSize)};\n}\n\n"
         "}  // namespace kestrel::assets\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  try {
    std::vector<Item> items = collect(options);
    compressAll(items, options.jobs);
    std::string blob;
    std::uint64_t original = 0;
    for (const Item& item : items) {
      blob += item.packed;
      original += item.data.size();
    }
    writeFile(options.blob, blob);
    writeFile(options.index, indexSource(items, options.blob, blob.size()));
    std::cout << "km-asset-pack: " << items.size() << " files, " << original << " bytes packed into "
              << blob.size() << " bytes\n";
  } catch (const std::exception& e) {
    std::cerr << "km-asset-pack: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
