// The assistant's commands against an OpenAI-style service of our own on 127.0.0.1, with the keys
// in memory.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ai/ai_service_fixture.hpp"
#include "ai/model_request.hpp"

namespace orvane::ai {
namespace {

using testing::AiServiceTest;
using testing::answer_text;
using testing::ChatCaller;
using testing::data_line;
using testing::EventRecorder;
using testing::FakeService;
using testing::kKey;

// Two things mark a chat model here: workload "chat" for coder-1, and the chat endpoint for
// chat-2. embed-1 has neither and drops out of the list.
TEST_F(AiServiceTest, ListsTheChatModelsWithTheKeyAndOurUserAgent) {
  service_.server().Get("/v1/models", [this](const httplib::Request& request, httplib::Response& response) {
    service_.record(request);
    response.set_content(R"({"data":[{"id":"embed-1","workload":"embedding"},
                                     {"id":"coder-1","workload":"chat","context_length":128000},
                                     {"id":"chat-2","endpoint":"/v1/chat/completions","context_length":1.5}]})",
                         "application/json");
  });
  auto result = models();
  ASSERT_TRUE(result) << result.error();
  // 128000 passes through as it is, while 1.5 is no whole number of tokens and becomes null.
  // Comparing dumped text also fixes the members' order, id before contextLength.
  EXPECT_EQ(result->dump(), R"([{"id":"coder-1","contextLength":128000},{"id":"chat-2","contextLength":null}])");
  auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].get_header_value("Authorization"), std::string("Bearer ") + kKey);
  EXPECT_TRUE(requests[0].get_header_value("User-Agent").starts_with("Orvane/"));
}

// One 401 handler serves both routes, because the same refusal reaches the window in two ways: as
// the error of ai_models and as an event of the chat.
TEST_F(AiServiceTest, ARefusalQuotesTheServicesMessageAndNeverTheKey) {
  auto refuse = [](const httplib::Request&, httplib::Response& response) {
    response.status = 401;
    response.set_content(R"({"error":{"message":"Incorrect API key provided.","type":"invalid_request_error"}})",
                         "application/json");
  };
  service_.server().Get("/v1/models", refuse);
  service_.server().Post("/v1/chat/completions", refuse);
  auto listed = models();
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), "Incorrect API key provided.");
  auto events = chat()->wait_final();
  ASSERT_EQ(events.size(), 1u);
  // Comparing the whole event, not just part of the message, leaves no room for further text such
  // as the key.
  EXPECT_EQ(events[0], (Json{{"kind", "error"}, {"message", "Incorrect API key provided."}}));
}

TEST_F(AiServiceTest, NoKeyOrABadEndpointStopsBeforeAnyRequest) {
  // Three spaces trim to nothing, so this call succeeds without storing a key and ai_has_key
  // answers false.
  ASSERT_TRUE(call("ai_set_key", {{"provider", "openAICompatible"}, {"key", "   "}}));
  EXPECT_EQ(call("ai_has_key", {{"provider", "openAICompatible"}}), Json(false));
  EXPECT_EQ(models().error(), kNoKeyText);
  ChatCaller caller(std::make_shared<EventRecorder>());
  // Without a key ai_chat fails in the call itself, not through an event on the caller's channel.
  EXPECT_EQ(registry_.call("ai_chat", chat_args(1), caller).error(), kNoKeyText);

  // With a key stored the missing-key error can no longer come first, so the failures below are
  // about the address.
  ASSERT_TRUE(call("ai_set_key", {{"provider", "openAICompatible"}, {"key", kKey}}));
  // The spaces around the address are deliberate: both commands must quote it exactly as it was
  // given, not a trimmed form.
  const std::string lan = " http://192.168.1.20:8080/v1/ ";
  EXPECT_EQ(call("ai_models", {{"provider", "openAICompatible"}, {"baseUrl", lan}}).error(),
            "The AI endpoint URL is not valid: " + lan);
  Json args = chat_args(1);
  args["baseUrl"] = lan;
  EXPECT_EQ(registry_.call("ai_chat", args, caller).error(), "The AI endpoint URL is not valid: " + lan);
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(AiServiceTest, KeysAreTrimmedAndNullOrBlankDeletes) {
  ASSERT_TRUE(call("ai_set_key", {{"provider", "quorix"}, {"key", "  sk-spaced \n"}}));
  EXPECT_EQ(call("ai_has_key", {{"provider", "quorix"}}), Json(true));
  // ai_has_key only tells whether a key exists, so the trimmed value is read from the store
  // itself.
  EXPECT_EQ((*store_.lookup_text(credentials::kAiService, "quorix"))->view(), "sk-spaced");
  ASSERT_TRUE(call("ai_set_key", {{"provider", "quorix"}, {"key", nullptr}}));
  EXPECT_EQ(call("ai_has_key", {{"provider", "quorix"}}), Json(false));
  // Deleting what is not there, or with the keyring away, still succeeds.
  backend_.fail_with(credentials::Failure{credentials::FailureKind::NoStorageAccess, "locked"});
  // With the backend failing, a blank key still takes the deleting path and returns null, and
  // ai_has_key reports false instead of an error.
  EXPECT_EQ(call("ai_set_key", {{"provider", "quorix"}, {"key", ""}}), Json(nullptr));
  EXPECT_EQ(call("ai_has_key", {{"provider", "openAICompatible"}}), Json(false));
  // Saving is the exception: the user must learn that a new key was not kept, so the locked
  // keyring surfaces as a failure.
  EXPECT_FALSE(call("ai_set_key", {{"provider", "quorix"}, {"key", "sk-new"}}));
}

// The body mixes what a reader has to skip (a comment ending in CRLF, an event field) with data
// lines holding a two-byte and a four-byte character.
TEST_F(AiServiceTest, StreamsTheAnswerAsItArrivesCutAnywhere) {
  std::string body = ": hello\r\n" + data_line("Hello") + data_line(", w\xC3\xB6rld") + "event: x\n" +
                     data_line(" \xF0\x9F\x98\x80!") + "data: [DONE]\n\n";
  std::vector<std::string> pieces;
  // Cutting every five bytes ignores line ends: the nine bytes of ": hello\r\n" become ": hel" and
  // "lo\r\n" plus the first byte of the next line. substr shortens the last piece by itself.
  for (std::size_t at = 0; at < body.size(); at += 5) pieces.push_back(body.substr(at, 5));
  stream_reply(pieces, std::chrono::milliseconds(2));
  auto events = chat()->wait_final();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), done_event());
  // How many tokens arrive depends on timing, since text is gathered before sending, so only the
  // joined text is compared.
  EXPECT_EQ(answer_text(events), "Hello, w\xC3\xB6rld \xF0\x9F\x98\x80!");
  // Everything before the final event must be a token with text. Writing i + 1 on the left avoids
  // subtracting from an unsigned size.
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i]["kind"], "token");
    EXPECT_FALSE(events[i]["text"].get<std::string>().empty());
  }

  auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].get_header_value("Authorization"), std::string("Bearer ") + kKey);
  EXPECT_EQ(requests[0].get_header_value("Accept"), "text/event-stream");
  EXPECT_EQ(requests[0].get_header_value("Content-Type"), "application/json");
  // Both sides are parsed, so whitespace in the request body does not matter.
  EXPECT_EQ(Json::parse(requests[0].body),
            Json::parse(R"({"model":"coder-1","stream":true,"messages":[{"role":"system","content":"Be brief."},
                                                                       {"role":"user","content":"ls?"}]})"));
}

// The handler sends one token and then keeps the stream open, so the answer can only end because
// the client drops it.
TEST_F(AiServiceTest, StopEndsTheTransferAtOnceAndNothingFollows) {
  service_.server().Post("/v1/chat/completions", [this](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/event-stream", [this](std::size_t, httplib::DataSink& sink) {
      std::string first = data_line("Thinking");
      if (!sink.write(first.data(), first.size())) return false;
      // Keep-alive comments until the client hangs up.
      service_.hold([&] { return sink.write(": ping\n", 7); });
      return false;
    });
  });
  auto events = chat(7);
  // Waiting for the first token makes sure the cancel meets a running transfer and not one still
  // connecting.
  ASSERT_TRUE(events->wait_any());
  EXPECT_EQ(call("ai_cancel", {{"requestId", 7}}), Json(nullptr));
  // A failed ping write is what marks the client as gone, so this proves the connection was closed
  // and not merely ignored.
  ASSERT_TRUE(service_.wait_client_gone());
  // Exact equality shows that a cancelled answer gets neither a done nor an error event.
  EXPECT_EQ(events->events(), std::vector<Json>{token_event("Thinking")});
  // Stopping it again, or an id never used, changes nothing.
  EXPECT_EQ(call("ai_cancel", {{"requestId", 7}}), Json(nullptr));
  EXPECT_EQ(call("ai_cancel", {{"requestId", 99}}), Json(nullptr));
}

// Two windows use id 5 at once. Cancelling 5 must reach the answer started last and leave the
// first one to finish normally.
TEST_F(AiServiceTest, ASecondAnswerUnderTheSameIdIsTheOneStopped) {
  service_.server().Post("/v1/chat/completions", [this](const httplib::Request& request, httplib::Response& response) {
    // The handler echoes the model name as the answer's text, so each recorder shows which request
    // it belongs to.
    std::string model = Json::parse(request.body)["model"];
    response.set_chunked_content_provider("text/event-stream", [this, model](std::size_t, httplib::DataSink& sink) {
      std::string first = data_line(model);
      if (!sink.write(first.data(), first.size())) return false;
      // A handler whose client hung up stops here; one that is released goes on to write the
      // regular end of the stream.
      if (service_.hold([&] { return sink.write(": ping\n", 7); }) == FakeService::Wake::ClientGone) return false;
      sink.write("data: [DONE]\n", 13);
      sink.done();
      return true;
    });
  });
  // Each start waits for its first event before returning, which fixes the order: the earlier
  // answer is running before the later one takes the same id.
  auto start_answer = [&](const char* model, const char* window) {
    auto events = std::make_shared<EventRecorder>();
    Json args = chat_args(5);
    args["model"] = model;
    ChatCaller caller(events, window);
    EXPECT_TRUE(registry_.call("ai_chat", args, caller));
    EXPECT_TRUE(events->wait_any());
    return events;
  };
  auto earlier = start_answer("earlier", "main");
  auto later = start_answer("later", "orvane-1");
  ASSERT_EQ(call("ai_cancel", {{"requestId", 5}}), Json(nullptr));
  // This frees any handler still held. Even if the later one writes [DONE], its stream is already
  // cancelled and sends no event.
  service_.release();
  EXPECT_EQ(earlier->wait_final(), (std::vector<Json>{token_event("earlier"), done_event()}));
  // The cancelled answer has no final event to wait for, so its events are read as they stand.
  EXPECT_EQ(later->events(), std::vector<Json>{token_event("later")});
}

TEST_F(AiServiceTest, ASilentServiceHoldsUpNoOtherWindow) {
  service_.server().Post("/v1/chat/completions", [this](const httplib::Request& request, httplib::Response& response) {
    // The model name travels in the request body, so a plain text search is enough to tell the two
    // chats apart.
    if (request.body.find("silent") != std::string::npos) {
      // This client check never fails, so only release() ends the wait. The service's destructor
      // calls it before stopping the server, which keeps the teardown from hanging.
      service_.hold([] { return true; });
      return;
    }
    response.set_content(data_line("fine") + "data: [DONE]\n", "text/event-stream");
  });
  service_.server().Get("/v1/models", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"data":[{"id":"coder-1"}]})", "application/json");
  });
  auto silent = std::make_shared<EventRecorder>();
  Json args = chat_args(1);
  args["model"] = "silent";
  ChatCaller window_a(silent, "main");
  ASSERT_TRUE(registry_.call("ai_chat", args, window_a));

  // Both a model listing and a second chat must get through while the first request is still
  // waiting for its reply.
  ASSERT_TRUE(models());
  auto other = chat(1, "orvane-1");  // the other window counts its ids itself
  EXPECT_EQ(other->wait_final(), (std::vector<Json>{token_event("fine"), done_event()}));
  // The silent chat must still be without events; had it already failed, the calls above would not
  // have run beside a waiting one.
  EXPECT_TRUE(silent->events().empty());
}

TEST_F(AiServiceTest, NoServiceListeningGivesTheClientsTextWithoutTheKey) {
  // A port of this machine that nothing listens on: bound, then closed.
  std::string closed;
  {
    // The service lives only in this block. Its address is copied out first, and its destructor
    // then closes the port.
    FakeService gone;
    closed = gone.base_url();
  }
  auto listed = call("ai_models", {{"provider", "openAICompatible"}, {"baseUrl", closed}});
  ASSERT_FALSE(listed);
  // Leaving out the first letter matches both "Connect" and "connect", as the wording is the HTTP
  // client's own.
  EXPECT_NE(listed.error().find("onnect"), std::string::npos) << listed.error();
  EXPECT_EQ(listed.error().find(kKey), std::string::npos);

  auto events = std::make_shared<EventRecorder>();
  ChatCaller caller(events);
  Json args = chat_args(1);
  args["baseUrl"] = closed;
  // For a chat the call itself succeeds, because the connection is tried later on the stream; the
  // failure arrives as its only event.
  ASSERT_TRUE(registry_.call("ai_chat", args, caller));
  auto sent = events->wait_final();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["kind"], "error");
  std::string message = sent[0]["message"];
  EXPECT_NE(message.find("onnect"), std::string::npos) << message;
  EXPECT_EQ(message.find(kKey), std::string::npos);
}

TEST_F(AiServiceTest, StreamsAtOnceAreBounded) {
  // Only the stream count is changed; the other limits keep their defaults.
  start(AiLimits{.max_streams = 1});
  service_.server().Post("/v1/chat/completions",
                         [this](const httplib::Request&, httplib::Response&) { service_.hold([] { return true; }); });
  // Nothing waits for this request to reach the service, so the slot has to be taken from the
  // accepted call on.
  auto first = chat(1);
  auto second = std::make_shared<EventRecorder>();
  ChatCaller caller(second, "orvane-1");
  // A different id in a different window is still refused, so the bound counts streams across
  // windows. The refusal comes back from the call, and the channel stays unused.
  auto refused = registry_.call("ai_chat", chat_args(2), caller);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kTooManyStreamsText);
  EXPECT_TRUE(second->events().empty());
}

TEST_F(AiServiceTest, ASilentServiceRunsIntoTheTimeLimit) {
  // Both limits are cut to 200 ms so that the handlers, which never answer by themselves, run into
  // them quickly.
  start(AiLimits{.models_timeout = std::chrono::milliseconds(200), .chat_timeout = std::chrono::milliseconds(200)});
  auto silent = [this](const httplib::Request&, httplib::Response&) { service_.hold([] { return true; }); };
  service_.server().Get("/v1/models", silent);
  service_.server().Post("/v1/chat/completions", silent);
  auto listed = models();
  ASSERT_FALSE(listed);
  EXPECT_NE(listed.error().find("timed out"), std::string::npos) << listed.error();
  auto events = chat()->wait_final();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["kind"], "error");
  EXPECT_NE(events[0]["message"].get<std::string>().find("timed out"), std::string::npos) << events[0];
}

// The same bytes fail as a model list, which must be JSON, but are harmless in a stream, where
// lines that are not events are skipped.
TEST_F(AiServiceTest, GarbageGivesTheReadersErrorOrAnEmptyAnswer) {
  static constexpr char kGarbage[] = "\x00\xFF\x13garbage{{{\n\xC3(\r\n data \n";
  // The literal begins with a zero byte, so building the string from the pointer alone would give
  // an empty one. The explicit size keeps every byte but the terminator.
  const std::string garbage(kGarbage, sizeof(kGarbage) - 1);
  service_.server().Get("/v1/models", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(garbage, "application/json");
  });
  stream_reply({garbage, garbage});
  auto listed = models();
  ASSERT_FALSE(listed);
  EXPECT_NE(listed.error().find("parse error"), std::string::npos) << listed.error();
  // The transfer itself ended cleanly, so an answer without any text is still done, not an error.
  EXPECT_EQ(chat()->wait_final(), std::vector<Json>{done_event()});
}

TEST_F(AiServiceTest, AnEndlessLineEndsTheAnswerWithAnError) {
  start(AiLimits{.max_stream_line = 64 * 1024});
  service_.server().Post("/v1/chat/completions", [](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/event-stream", [](std::size_t, httplib::DataSink& sink) {
      std::string first = data_line("before");
      // These blocks contain no newline and so extend one single line: four of them reach the 64
      // KiB limit and a fifth is surely past it.
      std::string endless(16 * 1024, 'x');
      if (!sink.write(first.data(), first.size())) return false;
      for (int i = 0; i < 64 * 1024; ++i)  // 1 GiB at most: the client hangs up long before
        if (!sink.write(endless.data(), endless.size())) return false;
      sink.done();
      return true;
    });
  });
  // The text received before the endless line is kept and sent ahead of the error.
  EXPECT_EQ(chat()->wait_final(), (std::vector<Json>{token_event("before"), error_event(long_line_text(64 * 1024))}));
}

TEST_F(AiServiceTest, HugeBodiesAreCutOff) {
  // 50 MiB of spaces hold no message to quote, so the errors below can only come from the size
  // limit and the status.
  const std::string huge(50 * 1024 * 1024, ' ');
  service_.server().Get("/v1/models", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(huge, "application/json");
  });
  service_.server().Post("/v1/chat/completions", [&](const httplib::Request&, httplib::Response& response) {
    response.status = 500;
    response.set_content(huge, "application/json");
  });
  EXPECT_EQ(models().error(), models_too_large_text(AiLimits{}.max_models_body));
  // The stream stops reading the refusal at its own limit. That aborted transfer must still be
  // reported as HTTP 500 and not as a write failure.
  EXPECT_EQ(chat()->wait_final(), std::vector<Json>{error_event("The AI service returned HTTP 500.")});
}

TEST_F(AiServiceTest, AStreamClosedHalfwayKeepsItsTextThenFails) {
  service_.server().Post("/v1/chat/completions", [](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/event-stream", [](std::size_t, httplib::DataSink& sink) {
      std::string first = data_line("partial");
      sink.write(first.data(), first.size());
      return false;  // the connection drops without the stream's end
    });
  });
  auto events = chat()->wait_final();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], token_event("partial"));
  EXPECT_EQ(events[1]["kind"], "error");
  // The wording for a broken transfer is the HTTP client's, so the test only asks that there is
  // some.
  EXPECT_FALSE(events[1]["message"].get<std::string>().empty());
}

TEST_F(AiServiceTest, AnErrorInTheStreamFollowsItsText) {
  stream_reply({data_line("Some"), data_line(" text"), "data: {\"error\":{\"message\":\"Overloaded\"}}\n\n"});
  // Both data lines arrive within the token delay and come out as one token, flushed before the
  // error that ends the answer.
  EXPECT_EQ(chat()->wait_final(), (std::vector<Json>{token_event("Some text"), error_event("Overloaded")}));
}

TEST_F(AiServiceTest, AClosedWindowDoesNotStopTheAnswer) {
  // The 50 ms pause is long enough for "one" to be sent before "two" arrives, hence two tokens
  // below.
  stream_reply({data_line("one"), data_line("two")}, std::chrono::milliseconds(50));
  auto events = std::make_shared<EventRecorder>();
  // From the first event on, send_json returns false yet still records, so the test can see that
  // the stream ran to its end regardless.
  events->set_gone();
  ChatCaller caller(events);
  ASSERT_TRUE(registry_.call("ai_chat", chat_args(3), caller));
  EXPECT_EQ(events->wait_final(), (std::vector<Json>{token_event("one"), token_event("two"), done_event()}));
}

TEST_F(AiServiceTest, QuorixUsesTheBuiltInAddressOrSaysWhereToGo) {
  // The key is stored first, so the failure below is about the missing address and not a missing
  // key.
  ASSERT_TRUE(store_.store_secret(credentials::kAiService, "quorix", kKey));
  Json args = {{"provider", "quorix"}, {"baseUrl", ""}};
  ::unsetenv(kQuorixBaseUrlVariable);
  auto none = call("ai_models", args);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), kNoQuorixAddressText);

  service_.server().Get("/v1/models", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"data":[{"id":"default-coding","workload":"chat"}]})", "application/json");
  });
  ::setenv(kQuorixBaseUrlVariable, service_.base_url().c_str(), 1);
  // The variable is set after the service object was started and still counts, so it is read at
  // the time of the call.
  auto listed = call("ai_models", args);
  ::unsetenv(kQuorixBaseUrlVariable);
  // Checked only after the variable is cleared, because a failing ASSERT leaves the test at once
  // and would pass the setting on to later tests.
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ((*listed)[0]["id"], "default-coding");
}

TEST_F(AiServiceTest, MessagesNeedARoleAndContent) {
  Json args = chat_args(1);
  // The role is fine but the content is the number 5, not text, so the request is rejected by the
  // call before a stream starts.
  args["messages"] = Json::array({{{"role", "user"}, {"content", 5}}});
  auto events = std::make_shared<EventRecorder>();
  ChatCaller caller(events);
  EXPECT_FALSE(registry_.call("ai_chat", args, caller));
  EXPECT_TRUE(service_.requests().empty());
}

}  // namespace
}  // namespace orvane::ai
