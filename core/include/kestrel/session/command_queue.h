// Outgoing command queue of a session. For now it only holds the place the command
// pipeline (splitting, expansion, "#wait" pauses) will fill; the session already
// clears it at every connect, disconnect and closure.
#pragma once

namespace kestrel::session {

class CommandQueue {
 public:
  // Cancels a pending pause and discards every queued command.
  void clear() {}

  // True while commands are being sent or a pause is pending.
  bool busy() const { return false; }
};

}  // namespace kestrel::session
