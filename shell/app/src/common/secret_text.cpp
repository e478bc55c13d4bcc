#include "secret_text.h"

namespace kestrel::shell::app {

void wipeBytes(void* data, std::size_t size) {
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
}

void wipeText(std::string& text) {
  // The whole capacity: a shorter value may have been assigned over a longer
  // one. Growing to the capacity never reallocates.
  text.resize(text.capacity());
  wipeBytes(text.data(), text.size());
  text.clear();
}

void wipeJsonStrings(nlohmann::json& document) {
  if (document.is_string()) {
    wipeText(document.get_ref<std::string&>());
  } else if (document.is_structured()) {
    for (nlohmann::json& item : document) wipeJsonStrings(item);
  }
}

}  // namespace kestrel::shell::app
