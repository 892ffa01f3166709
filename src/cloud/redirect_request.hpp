#pragma once
// What the browser sends back to the sign-in listener: reading the request's query, the one answer
// page, and judging the redirect against the attempt. Pure functions.
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cloud/cloud_status.hpp"

namespace orvane::cloudsync {

using QueryMap = std::map<std::string, std::string>;
using FormPairs = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded: unreserved bytes kept, a space as "+", the rest as %XX.
std::string form_encode(const FormPairs& pairs);
// "+" is a space, percent escapes decoded; a later pair with the same name replaces an earlier one.
QueryMap form_decode(std::string_view query);

// The query of a raw HTTP request: the second word of its first line (decoded as UTF-8 with
// replacement), parsed as a URL below http://127.0.0.1; "/" when there is no such word, an empty
// map when it does not parse.
QueryMap request_query(std::string_view request);

// Whether a request with this query is a redirect: `state` and either `code` or `error`.
bool completes_sign_in(const QueryMap& query);
// Whether its `state` is `expected_state`, compared in constant time.
bool carries_state(const QueryMap& query, std::string_view expected_state);

// The whole HTTP answer for a request of the current attempt with this query: the result page for
// a completing request, else "404 Not Found" with an empty body.
std::string listener_answer(const QueryMap& query);
// The answer to a redirect of another attempt (an earlier tab, or another program on this machine):
// "400 Bad Request" with a page that says to start again.
std::string earlier_attempt_answer();

// The code of a completed redirect, or why the attempt ends.
std::expected<std::string, CloudError> read_redirect(const QueryMap& query, std::string_view expected_state,
                                                     std::string_view label);

}  // namespace orvane::cloudsync
