// Signed form requests: body composition, signature, time stamps and the form POST over
// a real loopback server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <regex>
#include <thread>

#include "sdk/base_pc_request.h"
#include "sdk/form_post.h"
#include "sdk/get_brisol_game_pack_request.h"
#include "sdk/md5.h"
#include "sdk/network_options.h"
#include "sdk_test_support.h"

namespace {

using sdk_test::DebugLog;
using sdk_test::RefusingUrl;
using sdk_test::TestServer;

// The key the signature checks below expect; the PostContent test fails whenever getPostContent
// signs with a different key.
const char kSignKey[] = "KTQB7F42C91E6A0B77RhXwqPmLoYbN4=";
// 请求后端服务失败。
const char kRequestFailed[] =
    "\xc7\xeb\xc7\xf3\xba\xf3\xb6\xcb\xb7\xfe\xce\xf1\xca\xa7\xb0\xdc\xa1\xa3";

// A request with parameters chosen by the test.
class FormRequest : public TamsuSdk::BasePcRequest {
 public:
  // Parameters go straight into the base class's mParams, so getPostContent works on exactly the
  // map each case supplies.
  explicit FormRequest(std::map<std::string, std::string> params) { mParams = std::move(params); }
  // Only the body of a FormRequest is looked at; no test here sends it, so this path is never
  // requested.
  std::string getApiPath() const override { return "/test"; }
};

// The body split into what precedes the time stamp, the time stamp and the signature.
struct SignedBody {
  // Everything before "&time=", so an empty string means the body starts with "&time=".
  std::string fields;
  // The time stamp's decimal digits only.
  std::string time;
  // Always 32 lower-case hex digits when the body has the expected shape.
  std::string sign;
};

// The pattern is anchored and the first group is greedy, so the last "&time=" that is followed by
// digits and a signature ending the body is the one used. On a mismatch, fields holds "<malformed:
// body>" and the other two are empty, so the field check fails and prints the whole body.
SignedBody Split(const std::string& body) {
  // Static so the pattern is compiled once for every case and test that calls Split.
  static const std::regex kShape("^(.*)&time=([0-9]+)&sign=([0-9a-f]{32})$");
  std::smatch match;
  if (!std::regex_match(body, match, kShape)) return {"<malformed: " + body + ">", "", ""};
  return {match[1], match[2], match[3]};
}

// The expected signature is rebuilt from the case's expected fields, not from the parsed ones, so
// a wrong field list fails both checks. For one parameter the signed text is
// "game_id=1000427&time=<stamp>", then "&" and the key are appended before hashing.
TEST(PostContent, ListsParametersByNameThenSignsWithTheKey) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> params;
    // With no parameters this is "", which means the whole body is "&time=...&sign=...".
    std::string fields;  // the body before "&time="
  };
  const Case cases[] = {
      {"no parameters", {}, ""},
      {"one parameter", {{"game_id", "1000427"}}, "game_id=1000427"},
      {"ascending byte order, upper case first, a prefix first",
       {{"b", "2"}, {"a", "1"}, {"B", "3"}, {"ab", "4"}},
       "B=3&a=1&ab=4&b=2"},
      {"bytes above 0x7f sort after ASCII", {{"\xd6\xd0", "x"}, {"z", "y"}}, "z=y&\xd6\xd0=x"},
      {"nothing escaped", {{"q", "a&b=c d"}, {"e", ""}}, "e=&q=a&b=c d"},
  };
  for (const Case& c : cases) {
    // A fresh log for each case, so the single expected line can only come from this case's
    // getPostContent.
    DebugLog debug;
    const std::string body = FormRequest(c.params).getPostContent();
    const SignedBody parts = Split(body);
    EXPECT_EQ(parts.fields, c.fields) << c.name;
    const std::string signedText = c.fields + "&time=" + parts.time;
    EXPECT_EQ(parts.sign, TamsuSdk::md5Hex(signedText + "&" + kSignKey)) << c.name;
    // getPostContent logs the complete body exactly once, after the prefix, including the time
    // stamp and signature.
    EXPECT_EQ(debug.Lines(), std::vector<std::string>{"BasePcRequest::getPostContent = " + body})
        << c.name;
  }
}

// Milliseconds are appended as plain decimal with no zero padding. So 1700000000 s with 7 ms gives
// "17000000007" (11 digits) and with 10 ms gives "170000000010" (12 digits), and stamp lengths
// vary with the millisecond value.
TEST(Timestamp, IsSecondsFollowedByMillisecondsWithoutLeadingZeros) {
  struct Case {
    int milliseconds;
    const char* text;
  };
  const Case cases[] = {
      {0, "17000000000"},   {7, "17000000007"},     {9, "17000000009"},     {10, "170000000010"},
      {99, "170000000099"}, {100, "1700000000100"}, {999, "1700000000999"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TamsuSdk::formatTimestamp(1700000000, c.milliseconds), c.text) << c.milliseconds;
  }
}

TEST(Timestamp, StartsWithTheCurrentSecond) {
  // std::time may read a coarse clock that lags the precise one by a few milliseconds
  // just after a second turns over; compare against the clock the stamp is made from.
  const auto now = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  // Reading the clock before and after the call means that if the second turns over during
  // makeTimestamp, either prefix is accepted.
  const std::int64_t before = now();
  const std::string stamp = TamsuSdk::makeTimestamp();
  const std::int64_t after = now();
  // Ten digits of seconds plus one to three digits of milliseconds; this holds while seconds since
  // the epoch have ten digits.
  ASSERT_TRUE(std::regex_match(stamp, std::regex("[0-9]{11,13}"))) << stamp;
  const std::string seconds = std::to_string(before);
  const std::string laterSeconds = std::to_string(after);
  EXPECT_TRUE(stamp.compare(0, seconds.size(), seconds) == 0 ||
              stamp.compare(0, laterSeconds.size(), laterSeconds) == 0)
      << stamp;
  // At most three millisecond digits follow the seconds prefix.
  EXPECT_LE(stamp.size() - seconds.size(), 3u);
}

// The outcome of one postForm call.
struct Outcome {
  // Counts let each test require that exactly one of the two callbacks ran.
  int successes = 0;
  int failures = 0;
  // The reply body on success, or the bytes of the failure message on failure; the last call wins.
  std::string text;
};

// The lambdas capture outcome by reference, so the checks made after Post returns rely on postForm
// having called back before it returns.
Outcome Post(const std::string& url, const std::string& body) {
  Outcome outcome;
  TamsuSdk::postForm(
      url, body,
      [&](const std::string& reply) {
        ++outcome.successes;
        outcome.text = reply;
      },
      [&](const platform::AnsiText& message) {
        ++outcome.failures;
        // Compared byte for byte against kRequestFailed, so the message's encoding matters.
        outcome.text = message.Bytes();
      });
  return outcome;
}

// "/echo" answers with the request body, so the reply must equal every byte that was sent.
TEST(PostForm, SendsTheWholeBody) {
  // The third body has its length given explicitly (9), so the zero byte and the two bytes after
  // it are part of the string.
  const std::string bodies[] = {
      "game_id=1&time=1&sign=x", std::string(5000, 'k'),  // beyond any fixed buffer
      std::string("a=\0b&c=\xd6\xd0", 9),                 // a zero byte is data too
  };
  for (const std::string& body : bodies) {
    DebugLog debug;
    const Outcome outcome = Post(TestServer::Instance().Url("/echo"), body);
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.text, body) << "length " << body.size();
  }
}

// Any status from a completed exchange, 404 and 500 included, reaches the success callback with
// the body unchanged.
TEST(PostForm, AnyCompletedExchangeIsASuccessWithItsBody) {
  struct Case {
    int status;
    std::string body;
  };
  const Case cases[] = {
      {200, R"({"code":0})"},
      {404, "<html><body>not found</body></html>"},
      {500, "<html><body>internal error</body></html>"},
  };
  for (const Case& c : cases) {
    TestServer& server = TestServer::Instance();
    // Queued so that the request below receives this status and body, which is what the text check
    // expects.
    server.QueueReply(c.status, c.body);
    TamsuSdk::GetBrisolGamePackRequest request;
    DebugLog debug;
    // A real GetBrisolGamePackRequest is used so that the server can judge its signature and
    // report that as sign_ok.
    const Outcome outcome = Post(server.Url(request.getApiPath()), request.getPostContent());
    EXPECT_EQ(outcome.successes, 1) << c.status;
    EXPECT_EQ(outcome.failures, 0) << c.status;
    EXPECT_EQ(outcome.text, c.body) << c.status;
    const std::vector<std::string> lines = debug.Lines();
    ASSERT_EQ(lines.size(), 4u) << c.status;
    EXPECT_EQ(lines[1], "res == CURLE_OK\n");
    EXPECT_EQ(lines[2], "No error");
    EXPECT_EQ(lines[3], c.body);
    // The most recent query is the one this iteration just made.
    const Json::Value query = server.Queries()[server.Queries().size() - 1];
    EXPECT_EQ(query["content_type"].asString(), "application/x-www-form-urlencoded");
    EXPECT_TRUE(query["sign_ok"].asBool()) << query["body"].asString();
  }
}

// A refused connection gives exactly one failure with the fixed text, and two log lines: the
// result branch and curl's error text.
TEST(PostForm, UnreachableServerIsAFailureWithTheFixedMessage) {
  DebugLog debug;
  const Outcome outcome = Post(RefusingUrl("/api"), "a=1");
  EXPECT_EQ(outcome.successes, 0);
  EXPECT_EQ(outcome.failures, 1);
  EXPECT_EQ(outcome.text, kRequestFailed);
  EXPECT_EQ(debug.Lines(),
            (std::vector<std::string>{"res != CURLE_OK\n", "Couldn't connect to server"}));
}

// Nobody listening is no reason to skip the request: it is made, and logged, all the same.
TEST(PostForm, EmptyCallablesAreSkippedButTheRequestIsMade) {
  {
    DebugLog debug;
    // Both callables are empty, and the request must still be attempted and logged.
    TamsuSdk::postForm(RefusingUrl("/api"), "a=1", {}, {});
    EXPECT_EQ(debug.Lines(),
              (std::vector<std::string>{"res != CURLE_OK\n", "Couldn't connect to server"}))
        << "a failure nobody listens to is still tried and logged";
  }
  TestServer& server = TestServer::Instance();
  TamsuSdk::GetBrisolGamePackRequest request;
  const std::string body = request.getPostContent();
  // Counted before sending, so the check below sees exactly one new query.
  const Json::ArrayIndex before = server.Queries().size();
  server.QueueReply(200, "reply for nobody");
  DebugLog debug;
  TamsuSdk::postForm(server.Url(request.getApiPath()), body, {}, {});
  const Json::Value queries = server.Queries();
  ASSERT_EQ(queries.size(), before + 1) << "the request was not sent without callables";
  EXPECT_EQ(queries[before]["body"].asString(), body);
  EXPECT_EQ(debug.Lines(),
            (std::vector<std::string>{"res == CURLE_OK\n", "No error", "reply for nobody"}));
}

// The caller sets returned only after postFormAsync returns. If the callback ran on the calling
// thread before that return, its wait would time out after 5 s and hadReturned would be false.
TEST(PostFormAsync, ReturnsAtOnceAndAnswersOnItsOwnThread) {
  struct Answer {
    std::thread::id thread;
    bool callerHadReturned;
  };
  std::promise<Answer> answered;
  std::promise<void> returned;
  // Shared and captured by value so that the callback holds its own copy of the future.
  std::shared_future<void> callerReturned = returned.get_future().share();
  TamsuSdk::postFormAsync(TestServer::Instance().Url("/echo"), "x=1",
                          [&answered, callerReturned](const std::string&) {
                            const bool hadReturned =
                                callerReturned.wait_for(std::chrono::seconds(5)) ==
                                std::future_status::ready;
                            answered.set_value({std::this_thread::get_id(), hadReturned});
                          },
                          {});
  returned.set_value();
  std::future<Answer> answer = answered.get_future();
  // 15 s covers the exchange plus the callback's own wait of up to 5 s.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(15)), std::future_status::ready);
  const Answer result = answer.get();
  EXPECT_NE(result.thread, std::this_thread::get_id());
  EXPECT_TRUE(result.callerHadReturned);
}

}  // namespace

namespace {

// Names appear in preference order: Negotiate before NTLM and Digest before Basic. A mask of 0
// gives "none named", and a bit outside these four is reported as "other", after any named ones.
TEST(ProxySignIn, SchemeNamesFollowTheOrderOfPreference) {
  const struct {
    unsigned long mask;
    const char* names;
  } cases[] = {
      {0, "none named"},
      {CURLAUTH_NTLM | CURLAUTH_NEGOTIATE, "Negotiate, NTLM"},
      {CURLAUTH_BASIC | CURLAUTH_DIGEST, "Digest, Basic"},
      {CURLAUTH_BEARER, "other"},
      {CURLAUTH_NTLM | CURLAUTH_BEARER, "NTLM, other"},
  };
  for (const auto& c : cases) EXPECT_EQ(TamsuSdk::ProxySchemeNames(c.mask), c.names) << c.mask;
}

// A proxy that refuses the sign-in, asked for a plain address (its 407 is the answer) and
// for an https one (its 407 answers the tunnel): named, with the schemes it asks for, in a
// debugger line and in the failure text. A proxy that asks nothing is no refusal.
TEST(ProxySignIn, ARefusingProxyIsNamedWithTheSchemesItAsksFor) {
  sdk_test::TestServer& server = sdk_test::TestServer::Instance();
  const std::string proxy = server.ProxyUrl();
  const std::string refusal =
      "the proxy " + proxy + " refused the sign-in (it asks for Negotiate, NTLM)";
  const struct {
    const char* mode;
    std::string url;
    std::string refusal;
  } cases[] = {
      {"refuse", server.Url("/file?size=100&seed=5"), refusal},
      {"refuse", server.TlsUrl("localhost", "/file?size=100&seed=5"), refusal},
      {"off", server.Url("/file?size=100&seed=5"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // "refuse" makes the proxy answer with a sign-in refusal; "off" makes it ask nothing.
    server.SetProxySignIn(c.mode);
    // The handle is freed by curl_easy_cleanup at the end of each iteration.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    curl_easy_setopt(curl.get(), CURLOPT_URL, c.url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROXY, proxy.c_str());
    // The CA file lets the https case verify the test server's certificate through the tunnel.
    curl_easy_setopt(curl.get(), CURLOPT_CAINFO, server.CaFile().c_str());
    // The body is discarded but every byte is reported as taken; libcurl aborts the transfer when
    // a write callback returns less. The unary + turns the captureless lambda into a function
    // pointer, which the variadic curl_easy_setopt needs.
    curl_easy_setopt(
        curl.get(), CURLOPT_WRITEFUNCTION,
        +[](char*, size_t size, size_t count, void*) { return size * count; });
    sdk_test::DebugLog log;
    // The result code is ignored; the refusal is read from the handle afterwards.
    curl_easy_perform(curl.get());
    EXPECT_EQ(TamsuSdk::ProxyRefusal(curl.get(), proxy).Bytes(), c.refusal);
    const std::vector<std::string> lines = log.Lines();
    const std::string line = "Proxy " + proxy + " refused the sign-in; it asks for Negotiate, NTLM";
    // The debugger line appears once per refusal and never when the proxy asks for nothing.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), c.refusal.empty() ? 0 : 1);
  }
  // Restored to "off" so that later tests using the shared server see a proxy that asks for
  // nothing.
  server.SetProxySignIn("off");
}

}  // namespace
