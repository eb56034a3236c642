#pragma once
// Loads each named image once, shares it between its users, counts them, and keeps
// released images in a byte-budgeted cache evicted oldest-release-first. The budget
// is "ini.SurfaceCacheSize" (bytes, 0 when absent).
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "graphics/CGraphicLoaders.h"
#include "graphics/ISurface.h"

namespace virelle {

class CSurfaceManager {
 public:
  using SurfaceMap = std::map<std::string, std::shared_ptr<ISurface>>;

  // Reads the budget from the process-wide registry.
  CSurfaceManager(std::shared_ptr<ISurfaceFactory> factory, std::shared_ptr<CGraphicLoaders> loaders);
  CSurfaceManager(std::shared_ptr<ISurfaceFactory> factory, std::shared_ptr<CGraphicLoaders> loaders,
                  std::size_t budget);
  virtual ~CSurfaceManager() = default;

  // The shared surface of the image, empty when it cannot be found or decoded.
  virtual std::shared_ptr<ISurface> Load(const std::string& name);
  // One user less; unknown surfaces are ignored.
  virtual void Release(const std::shared_ptr<ISurface>& surface);
  virtual void Uncache(const std::string& name);
  virtual void ClearCache();
  virtual const SurfaceMap& GetInUse() const { return inUse_; }
  virtual const SurfaceMap& GetCached() const { return cached_; }
  virtual void Trim();

  std::size_t GetTotalBytes() const { return total_; }
  std::size_t GetBudget() const { return budget_; }
  int GetUseCount(const std::shared_ptr<ISurface>& surface) const;

 private:
  void DropCached(const std::string& name);

  std::shared_ptr<ISurfaceFactory> factory_;
  std::shared_ptr<CGraphicLoaders> loaders_;
  std::size_t budget_ = 0;
  std::size_t total_ = 0;
  SurfaceMap inUse_;
  std::map<const ISurface*, std::string> names_;
  std::map<const ISurface*, int> useCounts_;
  SurfaceMap cached_;
  std::deque<std::string> releaseQueue_;
};

}  // namespace virelle
