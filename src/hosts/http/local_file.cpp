/*
 * Turns the platform's answer for a request's "path" query value (empty when absent) and its Range
 * header into a Response: either a refusal or a file body read from disk.
 */
#include "hosts/http/local_file.hpp"

#include "platform/file_answer.hpp"

namespace quillora::hosts::http {

Response local_file_response(const Request& request) {
    const std::string* range = request.header("Range");
    platform::FileAnswer answer = platform::answer_file(request.query("path").value_or(""),
                                                        range ? std::optional<std::string_view>(*range) : std::nullopt);
    Response response;
    response.status = answer.status;
    response.headers = std::move(answer.headers);
    // Any status but 200 or 206 is a refusal: its headers are kept, and every refusal except 416
    // also gets the error text as a plain-text body, while a 416 goes out with its headers alone.
    if (answer.status != 200 && answer.status != 206) {
        if (answer.status != 416) {
            response.body = std::move(answer.error);
            response.header("Content-Type", "text/plain; charset=utf-8");
        }
        return response;
    }
    response.header("Content-Type", answer.content_type);
    // Streamed from disk in pieces: a whole song is never held in memory.
    response.file = std::make_shared<FileBody>(answer.file.release(), answer.first, answer.length);
    return response;
}

}  // namespace quillora::hosts::http
