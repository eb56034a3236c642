#pragma once
// The message text of a game: the registry of message layers and the backlog, the
// message tags and queries, and the interpreter's message output (text blocks,
// show tweens, the click-wait glyph, hiding). Message layers outside the layer
// tree are updated and drawn by the scene after the tree; "layered" ones are nodes
// of the tree.
#include <memory>
#include <string>
#include <vector>

#include "graphics/CGraphicsContext.h"
#include "interpreter/IScriptServices.h"
#include "script/CScriptBlock.h"
#include "text/CBackLog.h"
#include "text/CMessageLayer.h"

namespace virelle {

class CMainScript;
class CFileFactory;
class CMatrix2D;
class CKelVariables;

class CTextSystem : public IMessageOutput, public std::enable_shared_from_this<CTextSystem> {
 public:
  // `context` and `script` must outlive the object; `files` gives the game's font files.
  CTextSystem(CMainScript& script, CGraphicsContext& context, std::shared_ptr<CFileFactory> files);
  ~CTextSystem() override;

  // Installs the message tags and the message queries of the var tag.
  void Register();

  // Records a tag of another subsystem ("voice") into the current message layer's tags.
  void RecordMessageTag(const CScriptBlock& tag, bool replay) { Record(tag, replay); }

  CMessageLayers& Layers() { return *layers_; }
  CBackLog& BackLog() { return backlog_; }
  // The current message layer, created on first use.
  CMessageLayer& CurrentLayer();
  // The message layer that `id` names; null when there is none.
  CMessageLayer* FindLayer(const std::string& id) { return layers_->Find(id); }

  // The "writebacklog" default: does "rp" without "backlog" write a backlog entry?
  bool writeBacklog = false;
  // The include-font flag of "backlog": entries keep the page's font stack.
  bool backlogIncludeFont = false;

  // IMessageOutput
  WriteResult WriteText(const CScriptBlock& text, bool replay, std::string& rest) override;
  bool IsDisplayFinished() override;
  void CompleteDisplay() override;
  bool AreEffectsFinished() override;
  void StartSceneIn() override;
  void ShowClickGlyph(bool page) override;
  void RemoveClickGlyph() override;
  bool IsClickGlyphShown() override { return glyphShown_; }
  void Hide() override;
  void Show() override;
  void ShowAutomodeIndicator(bool on) override;
  void Reset() override;

  // The scene's passes over the message layers outside the layer tree (skipped
  // while hidden), in id order.
  void UpdateLayers(const CMatrix2D& base);
  void RenderLayers(const CMatrix2D& base);
  // Is there anything outside the tree to draw?
  bool HasLayersToDraw() const;
  // Every link's per-frame check (clicks run their handlers), on every layer.
  void UpdateLinks();

 private:
  struct RubyGroup {
    bool open = false;
    std::string base;
    std::string text;
  };

  std::shared_ptr<CLinkableTextRenderer> MakeRenderer();
  void NewRegistry();
  void Record(const CScriptBlock& tag, bool replay);
  void LogTag(int level, const CScriptBlock& tag, const std::string& text);
  // Puts the layer's renderer into the tree or takes it out.
  void PlaceInTree(const std::string& id, CMessageLayer& layer, bool layered);
  void SetCurrent(const std::string& id, const CScriptBlock& tag);
  // Overflow of the page in the middle of a message: "@", "rp", then `again`.
  void QueueNewPage(const CScriptBlock& again, const std::string& shown);

  // The tags.
  bool Rt(const CScriptBlock& tag, bool replay);
  bool Rp(const CScriptBlock& tag, bool replay);
  bool Fontinit(const CScriptBlock& tag, bool replay);
  bool Font(const CScriptBlock& tag, bool replay);
  bool EndFont(const CScriptBlock& tag, bool replay);
  bool Prohibit(const CScriptBlock& tag, bool replay);
  bool Ruby(const CScriptBlock& tag, bool replay);
  bool EndRuby(const CScriptBlock& tag, bool replay);
  bool Link(const CScriptBlock& tag, bool replay);
  bool Chgmsg(const CScriptBlock& tag);
  bool EndChgmsg(const CScriptBlock& tag);
  bool Glyph(const CScriptBlock& tag);
  bool Scene(const CScriptBlock& tag, bool replay, int list);
  bool Scetween(const CScriptBlock& tag);
  void RegisterQueries();

  CMainScript& script_;
  CGraphicsContext& context_;
  std::shared_ptr<CFileFactory> files_;
  std::unique_ptr<CMessageLayers> layers_;
  CBackLog backlog_;
  RubyGroup ruby_;
  bool glyphShown_ = false;
  std::string glyphPath_;                // the tree path of the shown glyph layer
  CMessageLayer* glyphLayer_ = nullptr;  // the layer whose text draws a homing glyph
  bool hidden_ = false;
};

// Creates the text system, installs its tags and queries and hooks the "~" layer
// paths of `context` to it. Hand the result to the interpreter's services as the
// message output and to the scene for drawing.
std::shared_ptr<CTextSystem> RegisterTextTags(CMainScript& script, CGraphicsContext& context,
                                              std::shared_ptr<CFileFactory> files);

// One script block in the text form of the message queries: a type prefix ("\\,"
// text, "*," label, "`," error, none for a tag), the name, then ",name,value" per
// attribute in name order; commas inside names and values are written "\,".
std::string ScriptBlockToText(const CScriptBlock& block);

// Writes an array of the var tag: `name`.0, `name`.1, ... the property sets of
// `fonts` (when given) then `tags`, in text form; `name`.size their count.
void WriteTagArray(CKelVariables& variables, const std::string& name, const std::vector<CFontProperty>* fonts,
                   const ScriptBlockList& tags);

}  // namespace virelle
