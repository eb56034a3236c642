/*
 * Boots a CMainScript over the in-memory files map, feeding it the fixture's FakeKeySource through
 * a CInput and a FakePlatform that records host calls. SetUp points SaveDataPath at a fresh
 * per-test directory and names main.iet as the boot file. Start builds and boots the interpreter
 * and hooks its console. Frame then sets the held keys, advances the shared clock, updates input
 * and steps the script, in that order.
 */
#pragma once
// A running interpreter over in-memory script files, with scripted keys, a
// captured console log and frames stepped 16 ms apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../input/FakeKeySource.h"
#include "input/CInput.h"
#include "interpreter/CMainScript.h"
#include "interpreter/ScriptReader.h"
#include "system/CDynamicVariables.h"
#include "variable/CKelVariables.h"

namespace virelle::test {

// Each call appends a "kind:args" line to calls, so tests compare the exact sequence; AskYesNo
// returns answer, which defaults to No.
struct FakePlatform : IPlatform {
  std::vector<std::string> calls;
  bool answer = false;
  std::uint32_t now = 0;
  void SetCaption(const std::string& text) override { calls.push_back("caption:" + text); }
  void ShowMessage(const std::string& title, const std::string& text) override {
    calls.push_back("message:" + title + ":" + text);
  }
  bool AskYesNo(const std::string& title, const std::string& text) override {
    calls.push_back("ask:" + title + ":" + text);
    return answer;
  }
  void StartProcess(const std::vector<std::string>& argv) override {
    std::string s = "process";
    for (const auto& a : argv) s += "|" + a;
    calls.push_back(s);
  }
  std::uint32_t Now() override { return now; }
};

// A channel counts as playing only while its id is in playing; the other hooks do nothing.
struct FakeSound : ISoundHost {
  std::set<std::string> playing;
  void Advance() override {}
  bool IsChannelPlaying(const std::string& id) override { return playing.count(id) != 0; }
  void Recreate() override {}
};

class ScriptFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // One directory per suite and test name, wiped first, so save files from an earlier run or
    // test are never read.
    saveDir = std::filesystem::path(VIRELLE_BINARY_DIR) / "test-save" / info->test_suite_name() / info->name();
    std::filesystem::remove_all(saveDir);
    std::filesystem::create_directories(saveDir);
    auto& dyn = CDynamicVariables::GetInstance();
    dyn.SetString("SaveDataPath", saveDir.string());
    dyn.SetString("ini.Boot", "main.iet");
    dyn.SetString("ini.Charset", "");
  }
  // Clearing SaveDataPath keeps the shared singleton from pointing later tests at this test's
  // directory.
  void TearDown() override { CDynamicVariables::GetInstance().SetString("SaveDataPath", ""); }

  // Creates and boots the interpreter; logging on the console at `level` (0: off).
  void Start(int level = 3, ScriptServices services = {}) {
    // A platform passed in by the caller is kept; otherwise the fixture's recorder is used.
    services.platform = services.platform ? services.platform : &platform;
    script = std::make_unique<CMainScript>(
        &input,
        [this](const std::string& name, int charset, CScriptBlockArray& blocks) {
          // Every request is counted under the exact name asked for, before lookup, so misses are
          // counted too.
          ++reads[name];
          auto it = files.find(name);
          // Returning true reports the file as missing; false means blocks was filled.
          if (it == files.end()) return true;
          blocks = ParseScriptText(it->second, charset);
          return false;
        },
        services);
    // ASSERT in a void helper only returns from Start, so the calling test goes on running after a
    // failed boot.
    ASSERT_FALSE(script->Boot(false));
    script->ScriptLog().SetConsole([this](std::string_view line) {
      std::string s(line);
      // Trailing line feeds are stripped so expectations hold bare lines.
      if (!s.empty() && s.back() == '\n') s.pop_back();
      log.push_back(s);
    });
    // With level 0 the log mode is left as Boot set it, so only a script that turns logging on
    // itself fills log.
    if (level > 0) {
      script->ScriptLog().SetMode(1);
      script->ScriptLog().SetLevel(level);
    }
  }
  void Frame(std::set<int> down = {}) {
    // Keys are held for this frame only; the default empty set releases everything.
    keys.down = std::move(down);
    now += 16;
    platform.now = now;
    input.Update(now);
    script->Step(now);
  }
  // Press for one frame, release for one.
  void Press(int key) {
    // Two frames let the script see the push and then the release.
    Frame({key});
    Frame();
  }
  int State() const { return script->State(); }
  std::string Var(const std::string& name) { return script->Variables().GetString(name); }

  std::filesystem::path saveDir;
  FakeKeySource keys;
  CInput input{&keys};
  FakePlatform platform;
  std::map<std::string, std::string> files;
  std::map<std::string, int> reads;
  std::vector<std::string> log;
  std::unique_ptr<CMainScript> script;
  // The clock starts at 1000, so the first Frame runs at 1016.
  std::uint32_t now = 1000;
};

}  // namespace virelle::test
