/*
 * Implements the script tags for flipbook animations and movies on top of the layer tree of a
 * CGraphicsContext. RegisterMovieTags installs handler lambdas that all share one CMovieTags
 * object. That object builds layers from surfaces, hangs them under the root by id, and records
 * each tag in the tag history so a replay can rebuild the same state. On replay the handlers build
 * again but record nothing. A "video" tag without "id" instead hands the file to the full-window
 * player and puts the script into its video state.
 */
#include "graphics/MovieTags.h"

#include "graphics/CAnimationLayer.h"
#include "graphics/CMja.h"
#include "graphics/CTagHistory.h"
#include "graphics/DisplayAttributes.h"
#include "graphics/GraphicsMessages.h"
#include "interpreter/CMainScript.h"

namespace virelle {
namespace {

using Block = CScriptBlock;

// Holds references into the script and the graphics context, so it must not outlive them; the
// full-window player may be null.
class CMovieTags {
 public:
  CMovieTags(CMainScript& script, CGraphicsContext& context, CFullWindowVideo* video)
      : script_(script), context_(context), video_(video) {}

  bool Anime(const Block& tag, bool replay);
  bool Video(const Block& tag, bool replay);
  bool FullWindow(const Block& tag);
  // The "lydel" handler on the tag (removes whatever is at its "id").
  void Delete(const Block& tag, bool replay) {
    // The handler is looked up on every call, so a "lydel" handler registered later is still
    // found; nothing happens when none is present.
    if (const TagHandler* lydel = script_.Tags().Handler(CTagTable::IndexOf("lydel")); lydel && *lydel)
      (*lydel)(script_, tag, replay);
  }

 private:
  void LogTag(int level, const Block& tag, const std::string& key, std::string_view message) {
    // For key "file" of an anime tag whose value is a.png, this logs [anime file="a.png"] followed
    // by the localised message.
    script_.LogAt(level, tag.line, "[" + tag.name + " " + key + "=\"" + tag.Get(key) + "\"] " + script_.Local(message));
  }

  CMainScript& script_;
  CGraphicsContext& context_;
  CFullWindowVideo* video_;
};

bool CMovieTags::Anime(const Block& tag, bool replay) {
  const std::string& id = tag.Get("id");
  const std::string& mode = tag.Get("mode");
  CSurfaceManager& surfaces = *context_.surfaces;
  std::shared_ptr<ILayer> frame;
  std::shared_ptr<ISurface> image, mask;
  // The "end" mode needs no picture, so frame stays null and is added as the closing entry.
  if (mode != "end") {
    image = surfaces.Load(tag.Get("file"));
    if (!image) {
      LogTag(1, tag, "file", messages::kFileNotFound);
      return false;
    }
    if (tag.Has("mask")) {
      mask = surfaces.Load(tag.Get("mask"));
      if (!mask) {
        LogTag(1, tag, "mask", messages::kFileNotFound);
        // The image was loaded before the mask failed, so it is given back to the surface manager
        // here.
        surfaces.Release(image);
        return false;
      }
    }
    frame = context_.layerFactory->Create();
    frame->SetSurface(image);
    if (mask) frame->SetMask(mask);
    // The anchor is the image's centre: a 640x480 image gets 320, 240.
    frame->SetAnchorX(image->GetWidth() / 2);
    frame->SetAnchorY(image->GetHeight() / 2);
    ApplyDisplayAttributes(*frame, tag.attributes);
  }
  std::shared_ptr<CAnimationLayer> animation;
  // The id "!" names the root itself; any other id is looked up below the root.
  auto node = std::dynamic_pointer_cast<CKelLayer>(id == "!" ? context_.root : context_.root->Find(id));
  // Only an animation node's page is split for writing.
  if (node && std::dynamic_pointer_cast<CAnimationLayer>(node->PeekBackPage()))
    animation = std::dynamic_pointer_cast<CAnimationLayer>(node->GetBackPage());
  // Every mode except "init" works on an existing animation; when there is none, the surfaces
  // loaded above are released.
  if (mode != "init" && !animation) {
    LogTag(1, tag, "id", messages::kAnimationNotFound);
    if (image) surfaces.Release(image);
    if (mask) surfaces.Release(mask);
    return false;
  }
  const std::int32_t time = ParseDecimalPrefix(tag.Get("time"));
  if (mode == "init") {
    animation = std::make_shared<CAnimationLayer>();
    animation->SetFirst(frame);
    // Whatever already sits at the id is removed before the new animation node takes its place.
    Delete(tag, replay);
    context_.root->SetChild(id, std::make_shared<CKelLayer>(std::shared_ptr<IDisplayObject>(animation)));
  } else if (mode == "add") {
    animation->AddFrame(frame, time);
  } else if (mode == "end") {
    animation->AddFrame(nullptr, time);
  }
  if (!replay) {
    // "init" starts the id's history afresh and later frames append to it, so replaying the
    // history rebuilds the animation frame by frame.
    if (mode == "init") context_.history->Replace(id, tag);
    else context_.history->Append(id, tag);
  }
  return false;
}

bool CMovieTags::Video(const Block& tag, bool replay) {
  if (!tag.Has("id")) return FullWindow(tag);
  const std::string& id = tag.Get("id");
  const std::string& name = tag.Get("file");
  std::unique_ptr<CFile> file = context_.files ? context_.files->Create() : nullptr;
  // Open returns true on failure; the name as written is tried first, then the name with ".mja"
  // appended.
  if (!file || (file->Open(name) && file->Open(name + ".mja"))) {
    LogTag(1, tag, "file", messages::kMovieNotFound);
    return false;
  }
  auto movie = std::make_shared<CMja>();
  std::shared_ptr<ISurface> surface = context_.surfaceFactory->Create();
  // Looping is on when "loop" is present with any value other than "0".
  const bool loop = tag.Has("loop") && tag.Get("loop") != "0";
  // The movie decodes into this surface, which the layer below then shows.
  if (!surface || movie->Open(surface, std::move(file), loop)) {
    LogTag(1, tag, "file", messages::kMovieUnsupported);
    return false;
  }
  std::shared_ptr<ILayer> layer = context_.layerFactory->Create();
  layer->SetSurface(surface);
  layer->SetAnchorX(surface->GetWidth() / 2);
  layer->SetAnchorY(surface->GetHeight() / 2);
  Delete(tag, replay);
  auto node = std::make_shared<CKelLayer>(layer);
  node->SetMovie(movie);
  context_.root->SetChild(id, node);
  // Only the latest movie tag for the id is kept in the history.
  if (!replay) context_.history->Replace(id, tag);
  return false;
}

bool CMovieTags::FullWindow(const Block& tag) {
  // The script enters its video state before anything is tried; Resume below leaves that state
  // again when the movie cannot start.
  script_.SetState(CMainScript::kVideo);
  std::string error;
  if (!video_) {
    error = "no movie player";
  } else if (!video_->Play(tag.Get("file"), error)) {
    // "skip" defaults to 1 when absent, and its value is parsed as a decimal prefix.
    script_.SetVideoSkipMode(tag.Has("skip") ? ParseDecimalPrefix(tag.Get("skip")) : 1);
    // A movie that breaks while it plays is reported the same way.
    video_->SetOnError([this, tag](const std::string& reason) {
      LogTag(1, tag, "file", std::string(messages::kMovieNotPlayable) + reason);
    });
    // This is the only path in these handlers that returns true: the movie has started.
    return true;
  }
  // A movie that cannot be played ends the wait at once, saying why.
  LogTag(1, tag, "file", std::string(messages::kMovieNotPlayable) + error);
  script_.Resume();
  return false;
}

}  // namespace

void RegisterMovieTags(CMainScript& script, CGraphicsContext& context, CFullWindowVideo* video) {
  // All three handlers hold this one object, which lives as long as the tag table keeps them.
  auto tags = std::make_shared<CMovieTags>(script, context, video);
  CTagTable& table = script.Tags();
  table.Register("anime", [tags](CMainScript&, const Block& t, bool r) { return tags->Anime(t, r); });
  table.Register("animedel", [tags](CMainScript&, const Block& t, bool r) {
    tags->Delete(t, r);
    return false;
  });
  table.Register("video", [tags](CMainScript&, const Block& t, bool r) { return tags->Video(t, r); });
}

}  // namespace virelle
