/*
 * Gives each test its own empty folder under the system temporary folder and makes it the current
 * folder, so tests can name files relative to it. SetUp saves the old current folder, creates the
 * new one and switches to it. TearDown switches back and deletes the folder. Put writes files
 * beneath the root.
 */
#pragma once
// A fresh folder made the current folder for one test, removed afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "file/FileSystem.h"

namespace virelle::testing {

class TempGameFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id in the name keeps two runs of the same test at once from sharing a folder.
    root_ = std::filesystem::temp_directory_path() /
            ("virelle-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
             std::to_string(::getpid()));
    // Removes anything left under this name by an earlier run, so each test starts from an empty
    // folder.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    // SetCurrentFolder returns false on success here; a failure stops the test before Put writes
    // anywhere else.
    ASSERT_FALSE(SetCurrentFolder(root_.string()));
  }
  void TearDown() override {
    SetCurrentFolder(previous_.string());
    std::filesystem::remove_all(root_);
  }
  // Writes `content` to `relative` ("/"-separated), creating its folders.
  void Put(const std::string& relative, const std::string& content) {
    auto path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  std::filesystem::path root_;
  std::filesystem::path previous_;
};

}  // namespace virelle::testing
