/*
 * Unit tests for GmcpClient, which records what a GMCP client has announced: the modules it
 * supports, the client name and version from Core.Hello, and its Client.Options. They show that
 * Core.Ping is wanted from the start, that Core.Supports.Set replaces the module list while Add
 * and Remove change it, that a module covers its packages whatever their case, and that options
 * merge across messages while malformed or unknown packages change nothing.
 */
#include "telnet/gmcp_client.h"

#include <gtest/gtest.h>

namespace kestrel::engine::telnet {
namespace {

using nlohmann::json;

TEST(GmcpClient, SendsOnlyPackagesOfAnnouncedModules) {
  GmcpClient client;
  EXPECT_TRUE(client.wants("Core.Ping"));
  EXPECT_FALSE(client.wants("Char.Vitals"));

  client.handle("Core.Supports.Set", json::array({"Char 1", "Room 1", "Comm.Channel 1"}));
  EXPECT_TRUE(client.wants("Char.Vitals"));
  EXPECT_TRUE(client.wants("room.info"));
  EXPECT_TRUE(client.wants("Comm.Channel"));
  EXPECT_FALSE(client.wants("Group"));

  client.handle("Core.Supports.Add", json::array({"Group 1"}));
  client.handle("Core.Supports.Remove", json::array({"Room 1"}));
  EXPECT_TRUE(client.wants("Group"));
  EXPECT_FALSE(client.wants("Room.Info"));

  client.handle("Core.Supports.Set", json::array({"Room 1"}));
  EXPECT_FALSE(client.wants("Char.Vitals"));
  EXPECT_TRUE(client.wants("Room.Mobs"));
}

TEST(GmcpClient, RemembersHelloAndOptionsAndIgnoresMalformedData) {
  GmcpClient client;
  client.handle("Core.Hello", {{"client", "Kestrel Moor New Client"}, {"version", "0.2.62"}});
  client.handle("Client.Options", {{"line_tags", true}, {"media", true}});
  client.handle("Client.Options", {{"channel_text", false}});
  client.handle("Core.Supports.Set", "Char 1");  // not a list
  client.handle("Unknown.Package", {{"x", 1}});
  EXPECT_EQ(client.client(), "Kestrel Moor New Client");
  EXPECT_EQ(client.version(), "0.2.62");
  EXPECT_EQ(client.options(), (json{{"line_tags", true}, {"media", true}, {"channel_text", false}}));
  EXPECT_FALSE(client.wants("Char.Vitals"));
}

}  // namespace
}  // namespace kestrel::engine::telnet
