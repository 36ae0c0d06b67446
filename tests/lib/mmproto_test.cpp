// The media protocol's texts: framing of NUL-ended messages across reads,
// the id at the head of requests and replies, the client's reading rule,
// completions and the reply forms, the call-back and its answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/mmproto.h"

namespace {

std::vector<std::string> feed_all(MMFramer &f, const std::vector<std::string> &reads) {
  std::vector<std::string> out;
  for (const std::string &r : reads) f.feed(r.data(), r.size(), [&](std::string &m) { out.push_back(m); });
  return out;
}

TEST(MediaFraming, SplitJoinedAndOverlongMessages) {
  using namespace std::string_literals;
  struct {
    std::vector<std::string> reads;
    std::vector<std::string> messages;
  } cases[] = {
      {{"1 Audio init\0"s}, {"1 Audio init"}},
      {{"1 Aud"s, "io init\0"s}, {"1 Audio init"}},                       // cut by a read
      {{"a\0b\0c"s, "\0"s}, {"a", "b", "c"}},                            // joined in one read
      {{"\0\0"s}, {"", ""}},                                             // empty messages come out empty
      {{std::string(1279, 'x') + "\0"s}, {std::string(1279, 'x')}},      // the longest allowed
      {{std::string(1280, 'x') + "\0ok\0"s}, {"ok"}},                    // one too long is dropped whole
      {{std::string(900, 'x'), std::string(900, 'y') + "\0after\0"s}, {"after"}},
  };
  for (const auto &t : cases) {
    MMFramer f;
    EXPECT_EQ(feed_all(f, t.reads), t.messages);
    EXPECT_FALSE(f.holds_partial());
  }
}

TEST(MediaFraming, StripHandleTable) {
  struct {
    const char *in;
    int id;
    const char *rest;
  } cases[] = {
      {"12 Audio init", 12, "Audio init"},
      {"12   \t Audio init", 12, "Audio init"},
      {"x7y rest", 7, "y rest"},
      {"Audio init", -1, "Audio init"},
      {"", -1, ""},
      {"0 playasync 3 - Audio 77", 0, "playasync 3 - Audio 77"},
      {"42", 42, ""},
      // Runs too long for an id saturate; none reads as -1 or -2.
      {"4294967294 Audio init", 2147483647, "Audio init"},
      {"99999999999999999999 x", 2147483647, "x"},
  };
  for (const auto &t : cases) {
    std::string s = t.in;
    EXPECT_EQ(stripMMhandle(s), t.id) << t.in;
    EXPECT_EQ(s, t.rest) << t.in;
  }
}

TEST(MediaFraming, ClientReadingRule) {
  struct {
    const char *reply;
    bool ok;
    const char *code, *head, *text;
  } cases[] = {
      {"avhost 0", true, "0", "avhost", ""},
      {"Player 0 - 1234", true, "0", "Player", " 1234"},
      {"avhost 1 - Unrecognized Command (frobnicate)", false, "1", "avhost", " Unrecognized Command (frobnicate)"},
      {"Player init 0", true, "0", "Player init", ""},
      {"pokeapp 0 - received: 0 Audio init", true, "0", "pokeapp", " received: 0 Audio init"},
      {"playasync 3 - Audio 77", false, "3", "playasync", " Audio 77"},
      {"garbage", false, "", "garbage", ""},
  };
  for (const auto &t : cases) {
    MMReply r = mm_read_reply(t.reply);
    EXPECT_EQ(r.ok, t.ok) << t.reply;
    EXPECT_EQ(r.code, t.code) << t.reply;
    EXPECT_EQ(r.head, t.head) << t.reply;
    EXPECT_EQ(r.text, t.text) << t.reply;
  }
  EXPECT_EQ(mm_failure_text(mm_read_reply("avhost 1 - Too Many Multimedia Users")),
            "avhost FAILURE\n   Too Many Multimedia Users");
}

TEST(MediaFraming, CompletionsAndReplyForms) {
  std::string device;
  unsigned long handle = 0;
  EXPECT_TRUE(mm_is_completion("playasync 3 - Audio 77", &device, &handle));
  EXPECT_EQ(device, "Audio");
  EXPECT_EQ(handle, 77u);
  EXPECT_TRUE(mm_is_completion("playasyncX 35 - CDAudio 4", nullptr, nullptr));
  for (const char *no : {"playasync 0 - Audio 77", "playasync 3 Audio 77", "Audio 3 - Audio 77",
                         "playasync 3 - Audio", "playasync 3 - Audio x"})
    EXPECT_FALSE(mm_is_completion(no, nullptr, nullptr)) << no;

  EXPECT_EQ(mm_format_reply(-2, "avhost", "0", nullptr), "avhost 0");
  EXPECT_EQ(mm_format_reply(4, "playasync", "3", "Audio 77"), "4 playasync 3 - Audio 77");
  EXPECT_EQ(mm_format_reply(-1, "Audio", "1", "x"), "-1 Audio 1 - x");
}

// The call-back names the port of a server that a client started; what is
// no such call-back (another reply, another program's text, a port out of
// range) names none.
TEST(MediaFraming, CallBackNamesItsPort) {
  const int standard = mm_server_port();
  struct {
    std::string message;
    int port;
  } cases[] = {
      {"avhost 0", standard},        {"avhost 0 - 41234", 41234}, {"avhost 0 -   41234", 41234},
      {"avhost 1 - 41234", 0},       {"Audio 0 - 41234", 0},     {"avhost 0 - 0", 0},
      {"avhost 0 - 70000", 0},       {"avhost 0 - 412x", 0},     {"avhost 0 - -5", 0},
      {"HTTP/1.0 400 Bad Request", 0}, {"", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(mm_callback_port_of(c.message), c.port) << c.message;
  EXPECT_EQ(mm_callback_text(41234), "avhost 0 - 41234");
  EXPECT_EQ(mm_callback_text(standard), "avhost 0");
  EXPECT_EQ(mm_callback_port_of(mm_callback_text(41234)), 41234);
  EXPECT_EQ(mm_callback_answer(4321), "4321 avhost taken");
}

}  // namespace
