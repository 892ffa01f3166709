/*
 * Checks read_models, models_json and service_error_text on literal reply bodies, without sending
 * a request. Two tables of cases feed parameterized tests, and the lambda closing each table turns
 * a case's name into the test's name. Plain tests cover a body that does not parse and the JSON
 * form of the result.
 */
#include "ai/model_list.hpp"

#include <gtest/gtest.h>

namespace orvane::ai {
namespace {

struct ModelsCase {
  const char* name;
  const char* body;
  std::vector<Model> models;  // empty: the no-chat-models error
};

class ModelListCases : public ::testing::TestWithParam<ModelsCase> {};

// A case with an empty model list takes the error branch, so no case can expect a successful but
// empty result. Otherwise the whole vector is compared: order, ids and context lengths all count.
TEST_P(ModelListCases, KeepsTheChatModelsInOrder) {
  const auto& c = GetParam();
  auto models = read_models(c.body);
  if (c.models.empty()) {
    // ASSERT rather than EXPECT: calling error() on a result that holds a value is undefined, so
    // the test must stop here.
    ASSERT_FALSE(models);
    EXPECT_EQ(models.error(), kNoChatModelsText);
  } else {
    ASSERT_TRUE(models) << models.error();
    EXPECT_EQ(*models, c.models);
  }
}

// A string workload outranks the endpoint: "embed" is dropped despite its chat endpoint, "chat" is
// kept despite an embeddings one, and "Chat" fails on its capital. The workload 7 is no string, so
// that entry is judged by its endpoint. An unusable context length (1.5, "8k", -1, 1e3) costs the
// model its length, not its place in the list, while 0 is a valid length.
INSTANTIATE_TEST_SUITE_P(
    Lists, ModelListCases,
    ::testing::Values(
        ModelsCase{"PlainList",
                   R"({"object":"list","data":[{"id":"b"},{"id":"a","context_length":128000}]})",
                   {{"b", std::nullopt}, {"a", 128000}}},
        ModelsCase{"WorkloadDecides",
                   R"({"data":[{"id":"embed","workload":"embedding","endpoint":"/v1/chat/completions"},
                               {"id":"chat","workload":"chat","endpoint":"/v1/embeddings"},
                               {"id":"other","workload":"Chat"}]})",
                   {{"chat", std::nullopt}}},
        ModelsCase{"EndpointWhenNoWorkload",
                   R"({"data":[{"id":"c","endpoint":"/v1/chat/completions"},{"id":"e","endpoint":"/v1/embeddings"},
                               {"id":"n","workload":7,"endpoint":"/chat/completions"}]})",
                   {{"c", std::nullopt}, {"n", std::nullopt}}},
        ModelsCase{"ContextLengths",
                   R"({"data":[{"id":"f","context_length":1.5},{"id":"s","context_length":"8k"},
                               {"id":"n","context_length":-1},{"id":"z","context_length":0},
                               {"id":"w","context_length":1e3}]})",
                   {{"f", std::nullopt}, {"s", std::nullopt}, {"n", std::nullopt}, {"z", 0}, {"w", std::nullopt}}},
        ModelsCase{"SkipsWhatIsNoModel",
                   R"({"data":[1,"x",null,{"name":"no id"},{"id":5},{"id":"ok"}]})",
                   {{"ok", std::nullopt}}},
        ModelsCase{"NoChatModel", R"({"data":[{"id":"e","workload":"embedding"}]})", {}},
        ModelsCase{"DataNotAnArray", R"({"data":{"id":"x"}})", {}},
        ModelsCase{"NoData", R"({"models":[{"id":"x"}]})", {}}, ModelsCase{"NotAnObject", R"([{"id":"x"}])", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModelList, ABodyThatIsNoJsonGivesTheReadersText) {
  auto models = read_models("<html>Bad gateway</html>");
  ASSERT_FALSE(models);
  // Searches for a fragment, so the rest of the parser's wording may change without breaking the
  // test.
  EXPECT_NE(models.error().find("parse error"), std::string::npos) << models.error();
}

// Comparing the dumped text also fixes the member order and shows that a missing length is written
// as null, not left out.
TEST(ModelList, ResultHasIdAndContextLength) {
  EXPECT_EQ(models_json({{"a", 4096}, {"b", std::nullopt}}).dump(),
            R"([{"id":"a","contextLength":4096},{"id":"b","contextLength":null}])");
}

struct RefusalCase {
  const char* name;
  long status;
  const char* body;
  const char* text;
};

class ServiceErrorText : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ServiceErrorText, QuotesTheServiceOrNamesTheStatus) {
  EXPECT_EQ(service_error_text(GetParam().status, GetParam().body), GetParam().text);
}

// The service is quoted just when error.message is a non-empty string. An empty message, an error
// that is itself a string, HTML and an empty body all fall back to the status number.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ServiceErrorText,
    ::testing::Values(
        RefusalCase{"Message", 401, R"({"error":{"message":"Incorrect API key provided.","code":"invalid"}})",
                    "Incorrect API key provided."},
        RefusalCase{"EmptyMessage", 403, R"({"error":{"message":""}})", "The AI service returned HTTP 403."},
        RefusalCase{"ErrorIsText", 429, R"({"error":"slow down"})", "The AI service returned HTTP 429."},
        RefusalCase{"NotJson", 502, "<html>Bad gateway</html>", "The AI service returned HTTP 502."},
        RefusalCase{"Empty", 500, "", "The AI service returned HTTP 500."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane::ai
