#pragma once
// The loopback route to a local file, as both hosts serve it to the page's audio element:
// GET /asset?key=KEY&path=PATH, with byte ranges. The gate has checked the key; the answer comes
// from platform::answer_file, so the route refuses what the desktop's asset scheme refuses, with
// the same texts.

#include "hosts/http/http_server.hpp"

namespace quillora::hosts::http {

/// The answer to a request for the file named by its "path" query value and its Range header:
/// the file streamed from disk in pieces (200 or 206), or a refusal with its text.
[[nodiscard]] Response local_file_response(const Request& request);

}  // namespace quillora::hosts::http
