// Log mode 3's echo endpoint: on the loopback address, echoing, and a port it
// cannot listen on reported once. Traffic goes to 127.0.0.1 only.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "network/CClientSocket.h"
#include "network/CDebugLink.h"
#include "system/CDynamicVariables.h"

using namespace virelle;

TEST(DebugEndpoint, EchoesOnLoopbackAndReportsABusyPortOnce) {
  CDynamicVariables& dv = CDynamicVariables::GetInstance();
  dv.SetInt("ini.DebugPort", 0);  // a free port of the system's choice
  CDebugLink first;
  first.Open(3);
  first.ServeEndpoint();
  ASSERT_NE(first.Endpoint(), nullptr);
  ASSERT_TRUE(first.Endpoint()->IsListening());
  const std::uint16_t port = first.Endpoint()->GetPort();
  ASSERT_NE(port, 0);

  CClientSocket client("127.0.0.1", port);
  client.SetNonBlocking(true);
  const std::string ping = "ping\n";
  auto bytes = std::make_unique<char[]>(ping.size());
  std::memcpy(bytes.get(), ping.data(), ping.size());
  ASSERT_FALSE(client.Send(std::move(bytes), ping.size()));
  std::string echoed;
  for (int i = 0; i < 2000 && echoed.size() < ping.size(); ++i) {
    first.ServeEndpoint();
    ASSERT_FALSE(client.Flush());
    CClientSocket::Buffer in;
    if (client.GetState() == CClientSocket::kConnected && !client.Receive(in) && in.data)
      echoed.append(in.data.get(), in.length);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(echoed, ping);

  std::vector<std::string> reports;
  dv.SetInt("ini.DebugPort", port);
  CDebugLink second([&](int level, const std::string& text) { reports.push_back(std::to_string(level) + text); });
  second.Open(3);
  for (int i = 0; i < 5; ++i) second.ServeEndpoint();
  second.Open(3);  // the tag again: the endpoint stays given up
  second.ServeEndpoint();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].substr(0, 1), "1");
  EXPECT_NE(reports[0].find(std::to_string(port)), std::string::npos);
  dv.SetInt("ini.DebugPort", 80);
}
