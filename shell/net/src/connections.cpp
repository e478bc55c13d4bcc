#include "kestrel/shell/net/connections.h"

#include "kestrel/shell/net/base64.h"

#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

#include "connection_table.h"
#include "kestrel/app_config.h"
#include "socket.h"

// Threads and lifetimes
//
// The commands run on the caller's thread. Each open connection has one
// detached reader thread that owns the reader handle (a duplicate of the
// table's handle), a copy of the id and a shared_ptr to the Connections, and
// through it to the sink. Nobody joins a reader: it ends when its receive
// reports the end of the stream or an error, which close()/closeAll() bring
// about by shutting the socket down through the table's handle. A reader still
// blocked in receive when the process exits simply disappears with it; it never
// touches anything it does not own a reference to.
//
// Lock order: the table lock is the only lock here. It is never held while an
// event is emitted, so a sink may call back into the commands.

namespace kestrel::shell::net {
namespace {

std::optional<std::string> emitEvent(EventSink& sink, std::string_view event,
                                     const nlohmann::json& payload) {
  try {
    return sink.emit(event, payload);
  } catch (const std::exception& failure) {
    return std::string(failure.what());
  } catch (...) {
    return std::string("the event could not be delivered");
  }
}

std::string connectionLost(const std::string& systemText) {
  return "local connection lost (" + systemText + ")";
}

// Removes the entry under id if it still belongs to the connection with the
// given serial (serial 0 matches any), shutting it down and closing its handle.
void removeAndShutDown(ConnectionTable::Map& map, const std::string& id, std::uint64_t serial) {
  auto it = map.find(id);
  if (it == map.end() || (serial != 0 && it->second.serial != serial)) return;
  platform::Socket socket = std::move(it->second.socket);
  if (it->second.window) it->second.window->close();
  map.erase(it);
  platform::shutdownBoth(socket);
}  // socket closed here, still under the lock

}  // namespace

EventSink::~EventSink() = default;

Endpoint Endpoint::local() {
  return Endpoint{app_config::kTelnetHost, static_cast<std::uint16_t>(app_config::kTelnetPort)};
}

struct Connections::Reader {
  static void run(std::shared_ptr<Connections> self, std::string id, std::uint64_t serial,
                  platform::Socket socket, std::shared_ptr<ReceiveWindow> window) {
    std::string reason;
    std::vector<std::uint8_t> buffer(kReadBufferSize);
    for (;;) {
      platform::Received received = platform::receive(socket, buffer.data(), buffer.size());
      if (received.error) {
        reason = connectionLost(*received.error);
        break;
      }
      if (received.count == 0) {
        reason = std::string(kGameClosedConnection);
        break;
      }
      try {
        // The received bytes as base64: one short string for the page to decode.
        nlohmann::json payload = nlohmann::json::object();
        payload["id"] = id;
        payload["data"] = base64Encode(buffer.data(), received.count);
        // A failed delivery is not the reader's concern.
        if (!emitEvent(*self->sink_, kEventData, payload)) window->handedOut(received.count);
      } catch (...) {
        // Building the payload failed (out of memory): this chunk is lost, the connection goes on.
      }
      // A closed window means the connection is being shut down: the next receive ends it.
      (void)window->waitForRoom();
    }

    try {
      // A broken lock skips the removal; the close event is still reported.
      (void)self->state_->table.withMap(
          [&](ConnectionTable::Map& map) { removeAndShutDown(map, id, serial); });
    } catch (...) {
    }
    try {
      (void)emitEvent(*self->sink_, kEventClose, nlohmann::json{{"id", id}, {"reason", reason}});
    } catch (...) {
    }
    socket.reset();
  }  // the reference to the table is released last
};

std::shared_ptr<Connections> Connections::create(std::shared_ptr<EventSink> sink, Endpoint endpoint) {
  if (!sink) throw std::invalid_argument("Connections needs an event sink");
  return std::shared_ptr<Connections>(new Connections(std::move(sink), std::move(endpoint)));
}

Connections::Connections(std::shared_ptr<EventSink> sink, Endpoint endpoint)
    : sink_(std::move(sink)), endpoint_(std::move(endpoint)), state_(std::make_unique<State>()) {}

Connections::~Connections() = default;

const Endpoint& Connections::endpoint() const { return endpoint_; }

std::optional<std::string> Connections::connect(const std::string& id) {
  try {
    platform::Opened opened = platform::connectTcp(endpoint_.host, endpoint_.port);
    if (!opened.error.empty()) {
      return "no local Telnet engine on " + endpoint_.host + ":" + std::to_string(endpoint_.port) +
             " (" + opened.error + ")";
    }
    platform::Socket tableSocket = std::move(opened.socket);
    if (auto failure = platform::setNoDelay(tableSocket)) return failure;
    platform::Opened duplicated = platform::duplicate(tableSocket);
    if (!duplicated.error.empty()) return duplicated.error;
    platform::Socket readerSocket = std::move(duplicated.socket);

    const std::uint64_t serial = state_->nextSerial.fetch_add(1);
    auto window = std::make_shared<ReceiveWindow>(kReceiveWindow);
    const bool available = state_->table.withMap([&](ConnectionTable::Map& map) {
      ConnectionTable::Entry& entry = map[id];
      if (entry.window) entry.window->close();  // an earlier reader is not held back any more
      entry.socket = std::move(tableSocket);  // an earlier handle under this id is closed, not shut down
      entry.serial = serial;
      entry.window = window;
    });
    if (!available) return std::string(kTableUnavailable);  // both handles close on return

    if (auto failure = emitEvent(*sink_, kEventOpen, nlohmann::json{{"id", id}, {"reason", ""}})) {
      return failure;  // the entry stays without a reader; the reader handle closes on return
    }

    try {
      std::thread(&Reader::run, shared_from_this(), id, serial, std::move(readerSocket), window).detach();
    } catch (const std::exception& failure) {
      // Without a reader nobody would ever end this connection: take it back out.
      (void)state_->table.withMap(
          [&](ConnectionTable::Map& map) { removeAndShutDown(map, id, serial); });
      return "the connection's reader could not be started (" + std::string(failure.what()) + ")";
    }
    return std::nullopt;
  } catch (const std::exception& failure) {
    return std::string(failure.what());
  } catch (...) {
    return std::string("the connection could not be opened");
  }
}

std::optional<std::string> Connections::send(const std::string& id, const std::vector<std::uint8_t>& bytes) {
  try {
    std::optional<std::string> result;
    const bool available = state_->table.withMap([&](ConnectionTable::Map& map) {
      auto it = map.find(id);
      if (it == map.end()) {
        result = std::string(kNoLocalConnection);
        return;
      }
      // The lock stays held for the whole write.
      if (auto failure = platform::sendAll(it->second.socket, bytes.data(), bytes.size())) {
        result = connectionLost(*failure);
      }
    });
    if (!available) return std::string(kTableUnavailable);
    return result;
  } catch (const std::exception& failure) {
    return std::string(failure.what());
  } catch (...) {
    return connectionLost("unknown failure");
  }
}

std::optional<std::string> Connections::close(const std::string& id) {
  try {
    (void)state_->table.withMap([&](ConnectionTable::Map& map) { removeAndShutDown(map, id, 0); });
  } catch (...) {
  }
  return std::nullopt;
}

std::optional<std::string> Connections::acknowledge(const std::string& id, std::size_t bytes) {
  try {
    (void)state_->table.withMap([&](ConnectionTable::Map& map) {
      auto it = map.find(id);
      if (it != map.end() && it->second.window) it->second.window->acknowledged(bytes);
    });
  } catch (...) {
  }
  return std::nullopt;
}

std::optional<std::string> Connections::closeAll() {
  try {
    (void)state_->table.withMap([](ConnectionTable::Map& map) {
      for (auto& [id, entry] : map) {
        if (entry.window) entry.window->close();
        platform::shutdownBoth(entry.socket);
      }
      map.clear();  // closes every handle
    });
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace kestrel::shell::net
