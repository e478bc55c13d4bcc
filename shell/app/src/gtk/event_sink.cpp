#include "event_sink.h"

#include <glib.h>

namespace kestrel::shell::app {

MainLoopEventSink::MainLoopEventSink(Deliver deliver) : channel_(std::make_shared<Channel>()) {
  channel_->deliver = std::move(deliver);
}

MainLoopEventSink::~MainLoopEventSink() = default;

std::optional<std::string> MainLoopEventSink::emit(std::string_view event, const nlohmann::json& payload) {
  if (!channel_->open.load()) return std::string("the shell is shutting down");
  QueuedEvent queued{std::string(event), payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
  if (channel_->queue.push(std::move(queued))) {
    // Always through an idle source, also on the main thread itself, so that
    // an event is never delivered in the middle of the command that caused it.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &MainLoopEventSink::drain, new std::shared_ptr<Channel>(channel_),
                          [](gpointer data) { delete static_cast<std::shared_ptr<Channel>*>(data); });
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
  }
  return std::nullopt;
}

int MainLoopEventSink::drain(void* data) {
  const std::shared_ptr<Channel>& channel = *static_cast<std::shared_ptr<Channel>*>(data);
  for (const QueuedEvent& event : channel->queue.takeAll()) {
    if (!channel->open.load()) break;
    channel->deliver(event);
  }
  return G_SOURCE_REMOVE;
}

void MainLoopEventSink::close() { channel_->open.store(false); }

}  // namespace kestrel::shell::app
