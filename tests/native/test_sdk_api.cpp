// The package query: the reply rules, the slots and the whole round trip through a
// loopback server that checks the signature.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <functional>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "sdk/api.h"
#include "sdk_test_support.h"

namespace {

using sdk_test::DebugLog;
using sdk_test::RefusingUrl;
using sdk_test::StandInPlatform;
using sdk_test::TestServer;

const char kReplyNotJson[] =
    "\xbd\xe2\xce\xf6\xb7\xfe\xce\xf1\xc6\xf7\xb7\xb5\xbb\xd8\xbd\xe1\xb9\xfb\xb4\xed\xce\xf3"
    "\xa1\xa3";  // 解析服务器返回结果错误。
// 请求后端服务失败。
const char kRequestFailed[] =
    "\xc7\xeb\xc7\xf3\xba\xf3\xb6\xcb\xb7\xfe\xce\xf1\xca\xa7\xb0\xdc\xa1\xa3";
const char kSuccessSlotSet[] = "NULL != m_GetPackSuccCallBack";

// The message the JSON library gives for a conversion it refuses.
std::string LibraryMessage(const std::function<void()>& conversion) {
  try {
    conversion();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no error>";
}

// Fills both slots of an Api; each call is written down as "succ(...)" or "fail(...)".
class SlotRecorder {
 public:
  explicit SlotRecorder(TamsuSdk::Api& api, bool success = true, bool failure = true) {
    if (success) {
      api.m_GetPackSuccCallBack = [this](TamsuSdk::PackageAnswer a) {
        Add("succ(" + a.versionName + "," + (a.updatesAllowed ? "1" : "0") + "," + a.packageLink +
            "," + a.updatePackageLink + ")");
      };
    }
    if (failure) {
      api.m_GetPackFailCallBack = [this](const platform::AnsiText& message) {
        Add("fail(" + message.Bytes() + ")");
      };
    }
  }

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  /// Waits for the first call and returns it.
  std::string Next(std::chrono::seconds timeout = std::chrono::seconds(15)) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return !calls_.empty(); })) return "<none>";
    return calls_.front();
  }

 private:
  void Add(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
};

std::string Package(const std::string& isAllowUpdate) {
  return R"({"code":0,"msg":"","data":{"package_link":"A","update_package_link":"B",)"
         R"("version_name":"1.0.0.5")" +
         (isAllowUpdate.empty() ? "" : ",\"is_allow_update\":" + isAllowUpdate) + "}}";
}

TEST(PackageReply, DecidesWhichSlotIsCalledAndWithWhat) {
  const Json::Value text("0");
  const Json::Value array(Json::arrayValue);
  const Json::Value object(Json::objectValue);
  const Json::Value huge(Json::UInt64(1) << 40);  // the reader keeps positive numbers unsigned
  const std::string notAnInt = LibraryMessage([&] { text.asInt(); });
  const std::string notAnObject = LibraryMessage([&] { array["data"]; });
  const std::string notText = LibraryMessage([&] { object.asString(); });
  const std::string outOfRange = LibraryMessage([&] { huge.asInt(); });

  struct Case {
    const char* name;
    std::string reply;
    std::string call;              // the one slot call expected
    std::vector<std::string> log;  // debugger lines after the reply itself
  };
  const Case cases[] = {
      {"update allowed as the string 1",
       Package(R"("1")"),
       "succ(1.0.0.5,1,A,B)",
       {kSuccessSlotSet}},
      {"update allowed as the number 1", Package("1"), "succ(1.0.0.5,1,A,B)", {kSuccessSlotSet}},
      {"the literal true is not 1", Package("true"), "succ(1.0.0.5,0,A,B)", {kSuccessSlotSet}},
      {"the string true is not 1", Package(R"("true")"), "succ(1.0.0.5,0,A,B)", {kSuccessSlotSet}},
      {"the string 0", Package(R"("0")"), "succ(1.0.0.5,0,A,B)", {kSuccessSlotSet}},
      {"the number 0", Package("0"), "succ(1.0.0.5,0,A,B)", {kSuccessSlotSet}},
      {"null", Package("null"), "succ(1.0.0.5,0,A,B)", {kSuccessSlotSet}},
      {"missing", Package(""), "succ(1.0.0.5,0,A,B)", {kSuccessSlotSet}},
      {"no code at all is success", "{}", "succ(,0,,)", {kSuccessSlotSet}},
      {"code null reads as 0", R"({"code":null})", "succ(,0,,)", {kSuccessSlotSet}},
      {"code 0.5 is cut to 0", R"({"code":0.5})", "succ(,0,,)", {kSuccessSlotSet}},
      {"numbers are read as their decimal text",
       R"({"data":{"version_name":105,"package_link":7}})",
       "succ(105,0,7,)",
       {kSuccessSlotSet}},
      {"comments are allowed",
       "/* cached */ {\"code\": 0} // end",
       "succ(,0,,)",
       {kSuccessSlotSet}},
      {"a failure code passes msg on",
       R"({"code":1001,"msg":"game closed"})",
       "fail(game closed)",
       {"game closed"}},
      {"a failure code without msg", R"({"code":1001})", "fail()", {""}},
      {"code 1.9 is cut to 1", R"({"code":1.9,"msg":"m"})", "fail(m)", {"m"}},
      {"code true reads as 1", R"({"code":true,"msg":"t"})", "fail(t)", {"t"}},
      {"a numeric msg", R"({"code":2,"msg":404})", "fail(404)", {"404"}},
      {"code as a string", R"({"code":"0"})", "fail(" + notAnInt + ")", {notAnInt}},
      {"code beyond 32 bits",
       R"({"code":1099511627776})",
       "fail(" + outOfRange + ")",
       {outOfRange}},
      {"data an array",
       R"({"code":0,"data":[]})",
       "fail(" + notAnObject + ")",
       {kSuccessSlotSet, notAnObject}},
      {"the reply an array", "[1]", "fail(" + notAnObject + ")", {notAnObject}},
      {"a link given as an object",
       R"({"data":{"package_link":{}}})",
       "fail(" + notText + ")",
       {kSuccessSlotSet, notText}},
      {"msg given as an object", R"({"code":3,"msg":{}})", "fail(" + notText + ")", {notText}},
      {"an HTML error page",
       "<html><body>502 Bad Gateway</body></html>",
       std::string("fail(") + kReplyNotJson + ")",
       {}},
      {"an empty body", "", std::string("fail(") + kReplyNotJson + ")", {}},
  };
  for (const Case& c : cases) {
    TamsuSdk::Api api("http://unused");
    SlotRecorder slots(api);
    DebugLog debug;
    api.onGetPackResponse(c.reply);
    EXPECT_EQ(slots.Calls(), std::vector<std::string>{c.call}) << c.name;
    std::vector<std::string> log = {c.reply};
    log.insert(log.end(), c.log.begin(), c.log.end());
    EXPECT_EQ(debug.Lines(), log) << c.name;
  }
}

// Both links reach the launch flow, whatever their scheme; the link of the road taken is
// judged when that road is taken.
TEST(PackageReply, AnHttpsQueryRefusesPlainHttpPackageLinksOnlyWhereTheyAreUsed) {
  const struct {
    const char* api;
    const char* link;
    std::string refusal;
  } cases[] = {
      {"https://api.example", "http://cdn.example/full.7z",
       "Package link refused, not https: http://cdn.example/full.7z"},
      {"HTTPS://api.example", "HTTP://cdn.example/u.7z",
       "Package link refused, not https: HTTP://cdn.example/u.7z"},
      {"https://api.example", "https://cdn.example/full.7z", ""},
      {"https://api.example", "", ""},
      // A deployment on plain http has nothing to keep: its links stay as they are.
      {"http://api.example", "http://cdn.example/full.7z", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TamsuSdk::Api(c.api).RefusePackageLink(c.link).Bytes(), c.refusal)
        << c.api << " " << c.link;
  }
  // An up-to-date player whose reply carries an unused plain-http link still gets it.
  TamsuSdk::Api api("https://api.example");
  SlotRecorder slots(api);
  DebugLog debug;
  Json::Value reply;
  reply["code"] = 0;
  reply["data"]["package_link"] = "https://cdn.example/full.7z";
  reply["data"]["update_package_link"] = "http://cdn.example/u.7z";
  reply["data"]["version_name"] = "1.0.0.5";
  reply["data"]["is_allow_update"] = "1";
  api.onGetPackResponse(Json::FastWriter().write(reply));
  EXPECT_EQ(slots.Calls(),
            std::vector<std::string>{
                "succ(1.0.0.5,1,https://cdn.example/full.7z,http://cdn.example/u.7z)"});
}

TEST(PackageReply, AnEmptySlotSwallowsItsOutcome) {
  struct Case {
    const char* name;
    bool success;
    bool failure;
    std::string reply;
  };
  const Case cases[] = {
      {"both empty, success", false, false, Package(R"("1")")},
      {"both empty, failure code", false, false, R"({"code":5,"msg":"x"})"},
      {"both empty, type error", false, false, R"({"code":"0"})"},
      {"both empty, not JSON", false, false, "<html>"},
      {"no success slot", false, true, Package(R"("1")")},
      {"no failure slot, failure code", true, false, R"({"code":5,"msg":"x"})"},
      {"no failure slot, not JSON", true, false, "<html>"},
  };
  for (const Case& c : cases) {
    TamsuSdk::Api api("http://unused");
    SlotRecorder slots(api, c.success, c.failure);
    DebugLog debug;
    api.onGetPackResponse(c.reply);
    EXPECT_EQ(slots.Calls(), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(debug.Lines().front(), c.reply) << c.name;
    EXPECT_EQ(debug.Count(kSuccessSlotSet), 0) << c.name;
  }
}

// What the owner's success slot throws is the owner's: it leaves the reply's judging as
// it is, and never comes back as a failure of the query.
TEST(PackageReply, ASuccessSlotThatThrowsIsNotTurnedIntoAFailure) {
  TamsuSdk::Api api("http://unused");
  std::vector<std::string> calls;
  api.m_GetPackSuccCallBack = [&](TamsuSdk::PackageAnswer answer) {
    calls.push_back("succ(" + answer.versionName + ")");
    throw std::runtime_error("disk full");
  };
  api.m_GetPackFailCallBack = [&](const platform::AnsiText& message) {
    calls.push_back("fail(" + message.Bytes() + ")");
  };
  DebugLog debug;
  EXPECT_THROW(api.onGetPackResponse(Package(R"("1")")), std::runtime_error);
  EXPECT_EQ(calls, (std::vector<std::string>{"succ(1.0.0.5)"}));
  EXPECT_EQ(debug.Count("disk full"), 0);
}

TEST(PackageReply, TransportFailuresReachTheFailureSlotAndTheLog) {
  TamsuSdk::Api api("http://unused");
  SlotRecorder slots(api);
  DebugLog debug;
  api.onGetPackFail(kRequestFailed);
  EXPECT_EQ(slots.Calls(), std::vector<std::string>{std::string("fail(") + kRequestFailed + ")"});
  EXPECT_EQ(debug.Lines(), std::vector<std::string>{kRequestFailed});

  TamsuSdk::Api silent("http://unused");
  DebugLog quiet;
  silent.onGetPackFail(kRequestFailed);
  EXPECT_TRUE(quiet.Lines().empty());
}

TEST(PackageQuery, RoundTripThroughTheServer) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string call;
  };
  const Case cases[] = {
      {"package", 200, Package(R"("1")"), "succ(1.0.0.5,1,A,B)"},
      {"refused", 200, R"({"code":1001,"msg":"game closed"})", "fail(game closed)"},
      {"error page", 500, "<html><body>internal error</body></html>",
       std::string("fail(") + kReplyNotJson + ")"},
  };
  TestServer& server = TestServer::Instance();
  for (const Case& c : cases) {
    server.QueueReply(c.status, c.body);
    TamsuSdk::Api api(server.Url(""));
    SlotRecorder slots(api);
    DebugLog debug;
    api.getBrisolGamePackage();
    EXPECT_EQ(slots.Next(), c.call) << c.name;

    const Json::Value queries = server.Queries();
    const Json::Value& query = queries[queries.size() - 1];
    EXPECT_TRUE(query["sign_ok"].asBool()) << c.name << ": " << query["body"].asString();
    EXPECT_EQ(query["content_type"].asString(), "application/x-www-form-urlencoded");
    const std::vector<std::string> lines = debug.Lines();
    ASSERT_GE(lines.size(), 2u) << c.name;
    EXPECT_EQ(lines[0], "BasePcRequest::getPostContent = " + query["body"].asString()) << c.name;
    EXPECT_EQ(lines[1], "Api::getBrisolGamePackage, postUrl = " +
                            server.Url("/api/Package/getBrisolGamePackage"))
        << c.name;
    // postForm logs the reply once more after the handler returns: the worker is done,
    // and what it called is all it will ever call.
    EXPECT_TRUE(debug.WaitFor(c.body, std::chrono::seconds(5), 2)) << c.name;
    EXPECT_EQ(slots.Calls(), std::vector<std::string>{c.call})
        << c.name << ": one query, one answer";
  }
}

// The launcher's query is one the platform answers: its path, its game id and its
// signature, checked by the stand-in platform that plays the platform in every
// whole-launcher test, told this build's game id and signing key.
TEST(PackageQuery, ThePlatformAnswersTheLaunchersQuery) {
  StandInPlatform platform;
  TamsuSdk::Api api(platform.Url(""));
  SlotRecorder slots(api);
  DebugLog debug;
  api.getBrisolGamePackage();
  const std::string call = slots.Next();
  EXPECT_EQ(call.rfind("succ(", 0), 0u) << "the platform refused the query: " << call << ": "
                                        << ::testing::PrintToString(debug.Lines());
  EXPECT_NE(call.find(platform.Url("/packages/full.7z")), std::string::npos) << call;
}

// Through the request's own thread: the success slot's exception stops at the thread's
// edge guard, which says so, and the failure slot is not called.
TEST(PackageQuery, ASuccessSlotThatThrowsEndsAtTheThreadsEdgeNotInTheFailureSlot) {
  TestServer& server = TestServer::Instance();
  server.QueueReply(200, Package(R"("1")"));
  TamsuSdk::Api api(server.Url(""));
  SlotRecorder slots(api);
  api.m_GetPackSuccCallBack = [](TamsuSdk::PackageAnswer) {
    throw std::runtime_error("disk full");
  };
  DebugLog debug;
  api.getBrisolGamePackage();
  const std::string guardLine = "Request " + server.Url("/api/Package/getBrisolGamePackage") +
                                " ended by an unexpected failure: disk full";
  EXPECT_TRUE(debug.WaitFor(guardLine, std::chrono::seconds(15)))
      << ::testing::PrintToString(debug.Lines());
  // A failure told in its place would follow the guard's line at once, on the same thread.
  EXPECT_EQ(slots.Next(std::chrono::seconds(1)), "<none>");
  EXPECT_EQ(debug.Count(kRequestFailed), 0);
  EXPECT_EQ(debug.Count("disk full"), 0);
}

TEST(PackageQuery, UnreachableServerReportsTheTransportFailure) {
  TamsuSdk::Api api(RefusingUrl(""));
  SlotRecorder slots(api);
  DebugLog debug;
  api.getBrisolGamePackage();
  EXPECT_EQ(slots.Next(), std::string("fail(") + kRequestFailed + ")");
  const std::vector<std::string> lines = debug.Lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "res != CURLE_OK\n");
  EXPECT_EQ(lines[3], "Couldn't connect to server");
  EXPECT_EQ(lines[4], kRequestFailed);
}

}  // namespace
