// Loads the FFmpeg movie module (built beside the executable) with dlopen the first
// time a movie plays. The module stays loaded for the life of the process, since the
// players it makes run its code.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>

#include "graphics/IVideoPlayer.h"

namespace virelle {

namespace {

using Factory = void (*)(std::unique_ptr<IVideoPlayer>*);

std::string ExecutableFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string text(path, std::size_t(n));
  const std::size_t slash = text.rfind('/');
  return slash == std::string::npos ? std::string(".") : text.substr(0, slash);
}

Factory LoadFactory(std::string& error) {
  static Factory factory = nullptr;
  static std::string failure;
  static bool tried = false;
  if (tried) {
    error = failure;
    return factory;
  }
  tried = true;
  // VIRELLE_AV_MODULE names another copy (tests and benchmarks run from other folders).
  const char* chosen = std::getenv("VIRELLE_AV_MODULE");
  const std::string file = chosen && *chosen ? std::string(chosen) : ExecutableFolder() + "/" + kAvModuleFile;
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    failure = reason ? reason : file + ": cannot be loaded";
    error = failure;
    return nullptr;
  }
  factory = reinterpret_cast<Factory>(dlsym(handle, kAvModuleFactory));
  if (!factory) {
    failure = file + ": no " + kAvModuleFactory;
    error = failure;
  }
  return factory;
}

}  // namespace

std::unique_ptr<IVideoPlayer> CreateAvVideoPlayer(std::string& error) {
  Factory factory = LoadFactory(error);
  if (!factory) return nullptr;
  std::unique_ptr<IVideoPlayer> player;
  factory(&player);
  if (!player) error = "the movie module made no player";
  return player;
}

}  // namespace virelle
