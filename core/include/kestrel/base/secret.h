// Wiping secrets (passwords) from memory once they are no longer needed.
#pragma once

#include <string>

namespace kestrel {

// Overwrites the text's bytes with zeros through a volatile pointer, so the compiler
// cannot drop the writes, then empties it.
inline void wipeSecret(std::string& secret) {
  volatile char* bytes = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
  secret.clear();
}

}  // namespace kestrel
