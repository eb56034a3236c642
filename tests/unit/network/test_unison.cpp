// unison's guard against a server that accepts and then says nothing.
#include <gtest/gtest.h>

#include <chrono>

#include "network/CServerSocket.h"
#include "network/CUnison.h"
#include "network/NetworkMessages.h"
#include "system/Charset.h"

namespace virelle {
namespace {

TEST(Unison, GivesUpOnASilentServer) {
  CActorFactory factory;
  CServerSocket silent(&factory, 0, "127.0.0.1");
  silent.Poll();  // listening; never polled again, so connections wait in the backlog unanswered
  ASSERT_TRUE(silent.IsListening());
  CUnison unison(CHARSET_UTF8, std::chrono::milliseconds(300));
  std::string result = unison.Run({"save.dat", "http://127.0.0.1:" + std::to_string(silent.GetPort()) + "/", "app",
                                   "id", "pw"});
  EXPECT_EQ(result, messages::kUnisonTraffic);
}

}  // namespace
}  // namespace virelle
