/*
 * Feeds bad calls to the shell dispatcher and compares the error text it answers with. A row of
 * the table holds an op, its JSON arguments and the wanted text; one parameterised test builds a
 * fresh registry for the row, runs the op with a null window and null facilities, and collects the
 * answers in a vector. The answers are read right after the call with no main loop running, so a
 * refusal has to arrive synchronously. A separate test checks the names that window_edge maps to
 * GDK edges.
 */
#include "shell/shell_ops.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace orvane::shell {
namespace {

// One row of the table. The test name is a field of its own because GoogleTest accepts only
// letters, digits and underscores there, and ops such as "window.show" contain a dot; it must also
// be unique within the suite.
struct ArgumentCase {
  const char* name;  // test name
  const char* op;
  const char* args;  // JSON text
  const char* error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ArgumentCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.op << " " << c.args; }

class ShellOpArguments : public ::testing::TestWithParam<ArgumentCase> {};

// Bad arguments are answered before a facility touches a window, so no window or display is
// needed: a facility that reached for one would fail with a different text.
TEST_P(ShellOpArguments, AreRefusedWithTheCommandTexts) {
  const ArgumentCase& c = GetParam();
  bridge::Registry ops;
  register_shell_ops(ops);
  std::vector<bridge::Result> answers;
  // The callback holds a reference to `answers`, so the vector is declared first and outlives the
  // call. Both null pointers are allowed here because an argument error is answered before a
  // facility body needs them.
  ShellCall call("main", nullptr, nullptr, [&answers](const bridge::Result& r) { answers.push_back(r); });

  // Json::parse throws on malformed text, so even a row for a wrong shape needs valid JSON, such
  // as [] or null.
  run_shell_op(ops, c.op, Json::parse(c.args), call);

  // Stops the test unless there is exactly one answer: with none, the reads of answers[0] below
  // would be out of range, and two would mean the page was answered twice.
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_FALSE(answers[0].has_value()) << answers[0]->dump();
  EXPECT_EQ(answers[0].error(), c.error);
  // A deferred call would be left for the facility to answer later; a refused one must stay with
  // the dispatcher.
  EXPECT_FALSE(call.deferred());
}

// These macros join adjacent string literals, so their arguments must be literals too.
// MISSING("openUrl", "url") becomes "invalid args `url` for command `openUrl`: command openUrl
// missing required key url".
#define MISSING(op, key) "invalid args `" key "` for command `" op "`: command " op " missing required key " key
// For a key that is present with the wrong JSON type. `found` is the type's name and `expected`
// carries its own article, as in "number" and "a string".
#define WRONG(op, key, found, expected) \
  "invalid args `" key "` for command `" op "`: invalid type: " found ", expected " expected
// For arguments that are not an object at all, so no key is named. Ops that need no key are tested
// this way too.
#define NOT_OBJECT(op, found) "invalid args for command `" op "`: expected a JSON object, found " found

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellOpArguments,
    ::testing::Values(
        ArgumentCase{"UnknownOp", "window.explode", "{}", "command window.explode not found"},
        ArgumentCase{"OpenUrlMissing", "openUrl", "{}", MISSING("openUrl", "url")},
        ArgumentCase{"OpenUrlNumber", "openUrl", R"({"url": 5})", WRONG("openUrl", "url", "number", "a string")},
        ArgumentCase{"OpenUrlNotWebOrMail", "openUrl", R"({"url": "file:///etc/passwd"})",
                     "Only web and mail addresses can be opened."},
        ArgumentCase{"ClipboardReadNotObject", "clipboardRead", "[]", NOT_OBJECT("clipboardRead", "array")},
        ArgumentCase{"ClipboardWriteMissing", "clipboardWrite", "{}", MISSING("clipboardWrite", "text")},
        ArgumentCase{"ClipboardWriteBoolean", "clipboardWrite", R"({"text": true})",
                     WRONG("clipboardWrite", "text", "boolean", "a string")},
        ArgumentCase{"PrimaryReadNotObject", "primaryRead", "[]", NOT_OBJECT("primaryRead", "array")},
        ArgumentCase{"PrimaryWriteMissing", "primaryWrite", "{}", MISSING("primaryWrite", "text")},
        ArgumentCase{"OpenFileDialogMissingTitle", "openFileDialog", R"({"defaultPath": ""})",
                     MISSING("openFileDialog", "title")},
        ArgumentCase{"OpenFileDialogMissingPath", "openFileDialog", R"({"title": "Open"})",
                     MISSING("openFileDialog", "defaultPath")},
        ArgumentCase{"OpenFileDialogNullPath", "openFileDialog", R"({"title": "Open", "defaultPath": null})",
                     WRONG("openFileDialog", "defaultPath", "null", "a string")},
        ArgumentCase{"ConfirmMissingMessage", "confirm", R"({"title": "Orvane", "okLabel": "OK"})",
                     MISSING("confirm", "message")},
        ArgumentCase{"ConfirmMissingOkLabel", "confirm", R"({"message": "Close?", "title": "Orvane"})",
                     MISSING("confirm", "okLabel")},
        ArgumentCase{"ConfirmTitleNumber", "confirm", R"({"message": "Close?", "title": 1, "okLabel": "OK"})",
                     WRONG("confirm", "title", "number", "a string")},
        ArgumentCase{"ShowNotObject", "window.show", "null", NOT_OBJECT("window.show", "null")},
        ArgumentCase{"CloseNotObject", "window.close", "1", NOT_OBJECT("window.close", "number")},
        ArgumentCase{"MinimizeNotObject", "window.minimize", "[]", NOT_OBJECT("window.minimize", "array")},
        ArgumentCase{"ToggleMaximizeNotObject", "window.toggleMaximize", "true",
                     NOT_OBJECT("window.toggleMaximize", "boolean")},
        ArgumentCase{"IsMaximizedNotObject", "window.isMaximized", R"("x")",
                     NOT_OBJECT("window.isMaximized", "string")},
        ArgumentCase{"SetTitleMissing", "window.setTitle", "{}", MISSING("window.setTitle", "title")},
        ArgumentCase{"SetTitleNull", "window.setTitle", R"({"title": null})",
                     WRONG("window.setTitle", "title", "null", "a string")},
        ArgumentCase{"SetFocusNotObject", "window.setFocus", "[]", NOT_OBJECT("window.setFocus", "array")},
        ArgumentCase{"SetThemeMissing", "window.setTheme", "{}", MISSING("window.setTheme", "theme")},
        ArgumentCase{"SetThemeNumber", "window.setTheme", R"({"theme": 1})",
                     WRONG("window.setTheme", "theme", "number", "a string or null")},
        ArgumentCase{"SetFullscreenMissing", "window.setFullscreen", "{}", MISSING("window.setFullscreen", "value")},
        ArgumentCase{"SetFullscreenString", "window.setFullscreen", R"({"value": "yes"})",
                     WRONG("window.setFullscreen", "value", "string", "a boolean")},
        ArgumentCase{"IsFullscreenNotObject", "window.isFullscreen", "[]", NOT_OBJECT("window.isFullscreen", "array")},
        ArgumentCase{"SetAlwaysOnTopMissing", "window.setAlwaysOnTop", "{}", MISSING("window.setAlwaysOnTop", "value")},
        ArgumentCase{"SetAlwaysOnTopNumber", "window.setAlwaysOnTop", R"({"value": 1})",
                     WRONG("window.setAlwaysOnTop", "value", "number", "a boolean")},
        ArgumentCase{"StartDraggingNotObject", "window.startDragging", "[]",
                     NOT_OBJECT("window.startDragging", "array")},
        ArgumentCase{"StartResizeMissing", "window.startResize", "{}", MISSING("window.startResize", "edge")},
        ArgumentCase{"StartResizeNumber", "window.startResize", R"({"edge": 3})",
                     WRONG("window.startResize", "edge", "number", "a string")},
        ArgumentCase{"StartResizeNotAnEdge", "window.startResize", R"({"edge": "middle"})", "not a window edge"},
        ArgumentCase{"InterceptCloseMissing", "window.interceptClose", "{}", MISSING("window.interceptClose", "value")},
        ArgumentCase{"InterceptCloseNull", "window.interceptClose", R"({"value": null})",
                     WRONG("window.interceptClose", "value", "null", "a boolean")}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

// The table pairs the eight names with the eight GdkWindowEdge values, so a swapped pair such as
// left and right shows up.
TEST(WindowEdge, NamesEachEdgeAndCornerAndNothingElse) {
  const std::pair<const char*, GdkWindowEdge> edges[] = {
      {"top", GDK_WINDOW_EDGE_NORTH},
      {"bottom", GDK_WINDOW_EDGE_SOUTH},
      {"left", GDK_WINDOW_EDGE_WEST},
      {"right", GDK_WINDOW_EDGE_EAST},
      {"top-left", GDK_WINDOW_EDGE_NORTH_WEST},
      {"top-right", GDK_WINDOW_EDGE_NORTH_EAST},
      {"bottom-left", GDK_WINDOW_EDGE_SOUTH_WEST},
      {"bottom-right", GDK_WINDOW_EDGE_SOUTH_EAST},
  };
  // window_edge returns an optional, and an empty one equals no edge, so an unrecognised name
  // fails the comparison instead of being dereferenced.
  for (const auto& [name, edge] : edges) EXPECT_EQ(window_edge(name), edge) << name;
  // Near misses: no text, wrong case, a compass word instead of the page's name, a corner cut
  // short, and a full corner name with a trailing hyphen. A lookup that matched prefixes or
  // ignored case would fail here.
  for (const char* other : {"", "Top", "north", "top-", "top-left-"}) EXPECT_FALSE(window_edge(other)) << other;
}

}  // namespace
}  // namespace orvane::shell
