/*
 * Shares one surface per image name: inUse_ holds it while useCounts_ shows users, names_ maps it
 * back to its name, and the last Release moves it to cached_ and queues the name. total_ counts
 * the bytes of surfaces in use and cached alike, and falls only when one is dropped. Load revives
 * a cached surface before loading anew, and Trim evicts queued names oldest first.
 */
#include "graphics/CSurfaceManager.h"

#include <algorithm>

#include "system/CDynamicVariables.h"

namespace virelle {

namespace {
std::size_t BudgetFromConfiguration() {
  const int bytes = CDynamicVariables::GetInstance().GetInt("ini.SurfaceCacheSize");
  // A missing or non-positive setting gives a budget of 0, so released surfaces are cached only
  // while total_ is 0 as well.
  return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}
}  // namespace

CSurfaceManager::CSurfaceManager(std::shared_ptr<ISurfaceFactory> factory, std::shared_ptr<CGraphicLoaders> loaders)
    : CSurfaceManager(std::move(factory), std::move(loaders), BudgetFromConfiguration()) {}

CSurfaceManager::CSurfaceManager(std::shared_ptr<ISurfaceFactory> factory, std::shared_ptr<CGraphicLoaders> loaders,
                                 std::size_t budget)
    : factory_(std::move(factory)), loaders_(std::move(loaders)), budget_(budget) {}

std::shared_ptr<ISurface> CSurfaceManager::Load(const std::string& name) {
  if (auto it = inUse_.find(name); it != inUse_.end()) {
    ++useCounts_[it->second.get()];
    return it->second;
  }
  // A cached surface comes back without reloading; its bytes were never taken out of total_, so
  // nothing is added here.
  if (auto it = cached_.find(name); it != cached_.end()) {
    std::shared_ptr<ISurface> surface = it->second;
    cached_.erase(it);
    if (auto q = std::find(releaseQueue_.begin(), releaseQueue_.end(), name); q != releaseQueue_.end())
      releaseQueue_.erase(q);
    inUse_[name] = surface;
    names_[surface.get()] = name;
    useCounts_[surface.get()] = 1;
    return surface;
  }
  // Trim can only evict cached surfaces, so total_ may still be over budget after it.
  Trim();
  if (!factory_ || !loaders_) return nullptr;
  std::shared_ptr<ISurface> surface = factory_->Create();
  // The loader reports failure with true; the fresh surface is then discarded and nothing is
  // counted.
  if (!surface || loaders_->LoadByName(surface.get(), name)) return nullptr;
  inUse_[name] = surface;
  names_[surface.get()] = name;
  useCounts_[surface.get()] = 1;
  total_ += surface->GetByteSize();
  return surface;
}

void CSurfaceManager::Release(const std::shared_ptr<ISurface>& surface) {
  auto count = useCounts_.find(surface.get());
  if (count == useCounts_.end()) return;
  if (--count->second > 0) return;
  const std::string name = names_[surface.get()];
  // Over budget, the surface is dropped instead of cached: with budget 100 and total 120,
  // releasing a 30-byte surface leaves total 90 and no cache entry.
  if (budget_ < total_) {
    total_ -= surface->GetByteSize();
  } else {
    cached_[name] = surface;
    releaseQueue_.push_back(name);
  }
  inUse_.erase(name);
  names_.erase(surface.get());
  useCounts_.erase(count);
}

void CSurfaceManager::DropCached(const std::string& name) {
  auto it = cached_.find(name);
  if (it == cached_.end()) return;
  total_ -= it->second->GetByteSize();
  cached_.erase(it);
}

void CSurfaceManager::Trim() {
  while (total_ > budget_ && !releaseQueue_.empty()) {
    const std::string name = releaseQueue_.front();
    releaseQueue_.pop_front();
    DropCached(name);
  }
}

void CSurfaceManager::Uncache(const std::string& name) {
  if (cached_.count(name) == 0) return;
  DropCached(name);
  releaseQueue_.erase(std::remove(releaseQueue_.begin(), releaseQueue_.end(), name), releaseQueue_.end());
}

void CSurfaceManager::ClearCache() {
  while (!cached_.empty()) {
    const std::string name = cached_.begin()->first;  // a copy: the entry is erased
    Uncache(name);
  }
}

int CSurfaceManager::GetUseCount(const std::shared_ptr<ISurface>& surface) const {
  auto it = useCounts_.find(surface.get());
  return it == useCounts_.end() ? 0 : it->second;
}

}  // namespace virelle
