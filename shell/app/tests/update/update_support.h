// Test helpers of the update service: a minisign key pair made with libsodium,
// tar.gz packages built in memory, and a small HTTP server on 127.0.0.1.
#pragma once

// Routes and archive entries are written with only the fields a test needs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrel::shell::update::testing {

// sodium_base64_ENCODED_LEN counts the terminating NUL, so the string is trimmed to the characters
// actually written. For example, 3 bytes give a 5-byte buffer and 4 characters.
inline std::string base64(const void* data, std::size_t size) {
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), size,
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}
inline std::string base64(const std::string& text) { return base64(text.data(), text.size()); }

// A minisign key pair; signatures come as the manifest carries them (the
// signature file, Base64-encoded as a whole).
class TestKey {
 public:
  // sodium_init must succeed before any other libsodium call. The 8-byte key id is random and
  // independent of the key pair, which lets setKeyId give a different key the same id.
  TestKey() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(publicKey_.data(), secretKey_.data());
    randombytes_buf(keyId_.data(), keyId_.size());
  }

  const std::array<unsigned char, 8>& keyId() const { return keyId_; }
  void setKeyId(const std::array<unsigned char, 8>& id) { keyId_ = id; }

  // Writes the id's bytes last to first as uppercase hex, so bytes 01 02 … 08 read as
  // 0807060504030201. piece holds two digits plus the NUL that snprintf adds.
  std::string keyIdHex() const {
    std::string hex;
    char piece[3];
    for (auto it = keyId_.rbegin(); it != keyId_.rend(); ++it) {
      std::snprintf(piece, sizeof piece, "%02X", *it);
      hex += piece;
    }
    return hex;
  }

  // The two-line public key file.
  std::string publicKeyFile() const {
    // The key line is "Ed", the key id and the 32-byte Ed25519 public key, Base64-encoded under an
    // untrusted comment that names the id in hex.
    std::string bytes = "Ed";
    bytes.append(reinterpret_cast<const char*>(keyId_.data()), keyId_.size());
    bytes.append(reinterpret_cast<const char*>(publicKey_.data()), publicKey_.size());
    return "untrusted comment: minisign public key " + keyIdHex() + "\n" + base64(bytes) + "\n";
  }
  // As the build configuration holds it.
  std::string publicKeyText() const { return base64(publicKeyFile()); }

  // The signature file of data; algorithm "Ed" (BLAKE2b-512 digest) or "ED".
  std::string signatureFile(const std::string& data, const std::string& algorithm = "Ed",
                            const std::string& trustedComment = "timestamp:1765700000\tfile:package.tar.gz") const {
    // Tag ED signs the data itself. Any other tag takes the digest path, including the Xy used in
    // tests, so in that case only the tag is wrong.
    std::array<unsigned char, 64> signature{};
    if (algorithm == "ED") {
      crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(data.data()),
                           data.size(), secretKey_.data());
    } else {
      std::array<unsigned char, 64> digest{};
      crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()),
                         data.size(), nullptr, 0);
      crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), secretKey_.data());
    }
    // The signature line is tag, key id and signature: 2 + 8 + 64 = 74 bytes before Base64.
    std::string line = algorithm;
    line.append(reinterpret_cast<const char*>(keyId_.data()), keyId_.size());
    line.append(reinterpret_cast<const char*>(signature.data()), signature.size());
    // The global signature covers the raw signature bytes followed by the trusted comment text, so
    // changing either one breaks it.
    std::string covered(reinterpret_cast<const char*>(signature.data()), signature.size());
    covered += trustedComment;
    std::array<unsigned char, 64> global{};
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(covered.data()),
                         covered.size(), secretKey_.data());
    // There are four lines: the untrusted comment, the Base64 signature line, the trusted comment
    // and the Base64 global signature. withLine in the tests counts these lines from zero.
    return "untrusted comment: signature from minisign secret key\n" + base64(line) + "\ntrusted comment: " +
           trustedComment + "\n" + base64(global.data(), global.size()) + "\n";
  }
  // Base64 of the whole file, which is the form the manifest carries.
  std::string sign(const std::string& data, const std::string& algorithm = "Ed") const {
    return base64(signatureFile(data, algorithm));
  }

 private:
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey_{};
  std::array<unsigned char, 8> keyId_{};
};

// type uses ustar typeflags: '0' is a regular file, '5' a directory and 'x' a pax extended header.
// linkName goes into the header's link field.
struct TarEntry {
  std::string name;
  std::string content;
  char type = '0';
  unsigned mode = 0644;
  std::string linkName;
};

// Writes value as zero-padded octal filling all but the last byte, which becomes NUL. For example,
// length 8 and mode 0755 give "0000755\0". The longest field used here is 12 bytes, well within
// digits.
inline void octal(char* field, std::size_t length, unsigned long long value) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%0*llo", static_cast<int>(length - 1), value);
  std::memcpy(field, digits, length - 1);
  field[length - 1] = '\0';
}

// Fills a 512-byte ustar header with uid, gid and mtime set to zero. Names and link names longer
// than 100 bytes are cut here, which is why tar() puts a long name in a pax header first.
inline std::string tarHeader(const TarEntry& entry, std::size_t size) {
  std::string header(512, '\0');
  std::memcpy(header.data(), entry.name.data(), std::min<std::size_t>(entry.name.size(), 100));
  octal(header.data() + 100, 8, entry.mode);
  octal(header.data() + 108, 8, 0);
  octal(header.data() + 116, 8, 0);
  octal(header.data() + 124, 12, size);
  octal(header.data() + 136, 12, 0);
  header[156] = entry.type;
  std::memcpy(header.data() + 157, entry.linkName.data(), std::min<std::size_t>(entry.linkName.size(), 100));
  std::memcpy(header.data() + 257, "ustar", 6);
  std::memcpy(header.data() + 263, "00", 2);
  // The checksum is the byte sum of the header with its own eight bytes counted as spaces, so
  // those bytes are filled before summing.
  std::memset(header.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  // Six octal digits plus the NUL that snprintf adds fill offsets 148 to 154, and a space at 155
  // completes the field.
  std::snprintf(header.data() + 148, 8, "%06o", sum);
  header[155] = ' ';
  return header;
}

// Each entry's content is padded to a multiple of 512 bytes, and two zero blocks close the
// archive.
inline std::string tar(const std::vector<TarEntry>& entries) {
  std::string out;
  for (const auto& entry : entries) {
    if (entry.name.size() > 100) {  // a pax header carries the long name
      const std::string record = "path=" + entry.name + "\n";
      std::string line;
      // A pax record's length prefix counts its own digits, so digit counts are tried until the
      // total has that many digits. For a 101-byte name the record is 107 bytes: 1 digit gives 109
      // and 2 digits give 110, both three digits long. 3 digits give 111, so the line starts with
      // "111 ".
      for (std::size_t digits = 1; line.empty(); ++digits) {
        const std::size_t total = record.size() + 1 + digits;
        if (std::to_string(total).size() == digits) line = std::to_string(total) + " " + record;
      }
      TarEntry pax{"PaxHeader", line, 'x'};
      out += tarHeader(pax, line.size());
      out += line;
      // (512 - n % 512) % 512 pads to the next block and adds nothing when n is already a
      // multiple: 111 bytes get 401 zeros, and 512 bytes get none.
      out.append((512 - line.size() % 512) % 512, '\0');
    }
    out += tarHeader(entry, entry.content.size());
    out += entry.content;
    out.append((512 - entry.content.size() % 512) % 512, '\0');
  }
  out.append(1024, '\0');
  return out;
}

inline std::string gzip(const std::string& data) {
  z_stream stream{};
  // A windowBits value of 16 + MAX_WBITS makes zlib write a gzip header and trailer.
  deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The buffer is sized with deflateBound so that one deflate call with Z_FINISH can finish the
  // stream. The result is then cut to total_out.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

inline std::string tarGz(const std::vector<TarEntry>& entries) { return gzip(tar(entries)); }

// A package of the client: bin/<program> plus a data file, in one folder.
inline std::string clientPackage(const std::string& version, const std::string& program = "kestrel-moor-new-client") {
  const std::string top = "kestrel-moor-new-client-" + version + "-Linux/";
  // Every entry sits under one top folder named for the version. The program is a shell script
  // that prints the version, and it and both folders get mode 0755. The program argument changes
  // which file lands in bin/.
  return tarGz({{top, "", '5', 0755},
                {top + "bin/", "", '5', 0755},
                {top + "bin/" + program, "#!/bin/sh\necho " + version + "\n", '0', 0755},
                {top + "share/doc/VERSION", version + "\n"}});
}

// What the server answers for one path.
struct Route {
  // Tests list these fields positionally in braces, so reordering them would change what every
  // such Route means.
  int status = 200;
  std::string body;
  std::string location;                          // a Location header when set
  std::chrono::milliseconds delay{0};            // before anything is sent
  std::size_t cutAfter = std::string::npos;      // close after this many body bytes
  bool announceLength = true;                    // false: the closed connection ends the body
};

// An HTTP/1.1 server on 127.0.0.1 with a port of its own, one thread per
// connection; unknown paths answer 404.
class TestHttpServer {
 public:
  // The zeroed address binds port 0, so the kernel picks a free loopback port, which getsockname
  // reads back. The accept thread starts only after port_ is set.
  TestHttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  // stopping_ is set before the listener is shut down. The accept4 that then fails ends acceptLoop
  // instead of retrying, and delayed answers, which poll stopping_, stop waiting.
  ~TestHttpServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    std::lock_guard lock(mutex_);
    for (auto& worker : workers_) worker.join();
  }

  // Replaces any earlier route for the path. serve copies the route under the lock when a request
  // arrives, so a change affects only later requests.
  void route(const std::string& path, Route route) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Counts every request by path, including unknown paths. A path never requested reads as 0.
  int requests(const std::string& path) {
    std::lock_guard lock(mutex_);
    return counts_[path];
  }

 private:
  void acceptLoop() {
    while (!stopping_) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      // accept4 errors are retried unless stopping_ is set.
      if (client < 0) {
        if (stopping_) return;
        continue;
      }
      // Workers are added under mutex_, the same lock the destructor holds while joining them.
      std::lock_guard lock(mutex_);
      workers_.emplace_back([this, client] { serve(client); });
    }
  }

  void serve(int client) {
    std::string request;
    char buffer[4096];
    // Reads only up to the blank line that ends the headers; request bodies are never read.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    // The path is the request target between the first two spaces, query string included, so a
    // route must match it exactly.
    const std::size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    Route route;
    route.status = 404;
    route.body = "not here";
    {
      std::lock_guard lock(mutex_);
      ++counts_[path];
      // The route is copied under the lock, so route() can replace it while this answer is being
      // sent.
      if (const auto it = routes_.find(path); it != routes_.end()) route = it->second;
    }
    const auto until = std::chrono::steady_clock::now() + route.delay;
    // Sleeps in 10 ms steps so that the destructor can end a delay early.
    while (!stopping_ && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string answer = "HTTP/1.1 " + std::to_string(route.status) + " X\r\nConnection: close\r\n";
    if (!route.location.empty()) answer += "Location: " + route.location + "\r\n";
    // A 204 carries no Content-Length. With cutAfter set, the header still announces the full
    // body, so the client sees a body that ends short. With announceLength false, only the closed
    // connection ends the body.
    if (route.status != 204 && route.announceLength) answer += "Content-Length: " + std::to_string(route.body.size()) + "\r\n";
    answer += "\r\n";
    answer += route.body.substr(0, route.cutAfter);
    std::size_t sent = 0;
    while (sent < answer.size()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error instead of SIGPIPE, and
      // any failed send ends the answer.
      const ssize_t wrote = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
      if (wrote <= 0) break;
      sent += static_cast<std::size_t>(wrote);
    }
    ::shutdown(client, SHUT_WR);
    // After shutting down its sending side, the server reads until the client closes. Closing with
    // unread input could make the kernel reset the connection and drop the answer before the
    // client has read it.
    while (::recv(client, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(client);
  }

  int listener_ = -1;
  int port_ = 0;
  // Atomic because the acceptor and the workers read it while the destructor sets it.
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  // Guards workers_, routes_ and counts_.
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::map<std::string, Route> routes_;
  std::map<std::string, int> counts_;
};

}  // namespace kestrel::shell::update::testing
