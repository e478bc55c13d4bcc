/*
 * Builds the application context after checking its inputs, and runs work on a thread with a
 * chosen stack size. buildApplicationContext throws std::runtime_error at the first failed check
 * (asset table, /index.html decompression, main window permission, empty policy) before filling
 * the struct from app_config constants. runOnThreadWithStack starts one pthread, joins it at once,
 * and brings any exception from work back to the caller through a shared ThreadWork record.
 */
#include "app_context.h"

#include <exception>
#include <stdexcept>

#include "kestrel/app_config.h"
#include "permissions.h"
#include "web_origin.h"

#if defined(_WIN32)
#error "runOnThreadWithStack needs a Windows implementation (CreateThread with a stack size)"
#else
#include <pthread.h>
#endif

namespace kestrel::shell::app {

std::unique_ptr<ApplicationContext> buildApplicationContext(std::span<const AssetEntry> entries,
                                                            std::span<const std::uint8_t> blob) {
  AssetStore assets(entries, blob);
  if (auto problem = assets.validate()) throw std::runtime_error(*problem);
  const AssetEntry* index = assets.find("/index.html");
  if (!assets.read(*index)) throw std::runtime_error("the embedded /index.html does not decompress");

  if (!windowMayInvoke(app_config::kMainWindowLabel)) {
    throw std::runtime_error("the main window's label is outside the permission rule");
  }
  if (contentSecurityPolicy().empty()) throw std::runtime_error("the content security policy is empty");

  auto context = std::unique_ptr<ApplicationContext>(new ApplicationContext{
      app_config::kProductName,
      app_config::kExecutableName,
      app_config::kVersion,
      app_config::kIdentifier,
      MainWindowConfig{app_config::kMainWindowLabel, app_config::kProductName, app_config::kMainWindowWidth,
                       app_config::kMainWindowHeight, app_config::kMainWindowMinWidth,
                       app_config::kMainWindowMinHeight},
      assets,
      std::string(contentSecurityPolicy()),
  });
  return context;
}

namespace {

// Lives on the caller's stack, which stays valid for the thread because the caller joins before
// returning.
struct ThreadWork {
  const std::function<void()>* work;
  std::exception_ptr error;
};

void* threadMain(void* raw) {
  auto* job = static_cast<ThreadWork*>(raw);
  try {
    (*job->work)();
  } catch (...) {
    job->error = std::current_exception();
  }
  return nullptr;
}

}  // namespace

bool runOnThreadWithStack(std::size_t stackSize, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  ThreadWork job{&work, nullptr};
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, stackSize) == 0 &&
                       pthread_create(&thread, &attributes, &threadMain, &job) == 0;
  // The attributes are needed only by pthread_create, so they are destroyed whether or not the
  // thread started.
  pthread_attr_destroy(&attributes);
  if (!started) return false;
  pthread_join(thread, nullptr);
  if (job.error) std::rethrow_exception(job.error);
  return true;
}

}  // namespace kestrel::shell::app
