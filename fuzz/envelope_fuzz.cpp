// A reply body of the online service: the envelope {code, msg, data} with an untyped payload,
// and the list rule (plain array, then page) for every record that a list command reads.
//
// Checks: only json::Error or AppError leave the readers, and the success rule agrees with the
// envelope that was read.

#include <string>

#include "core/app_error.hpp"
#include "fuzz_support.hpp"
#include "services/envelope.hpp"
#include "services/records/catalog_records.hpp"
#include "services/records/collection_records.hpp"
#include "services/records/song_records.hpp"

using namespace quillora;
using fuzzing::check;

namespace {
template <class T>
void read_list(std::string_view body, const json::Record<T>& element) {
    try {
        (void)services::parse_list_response(body, element, "fuzz");
    } catch (const AppError&) {}
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body = fuzzing::as_text(data, size);
    try {
        services::RuoyiResponse<json::Node> envelope = services::parse_ruoyi_value_response(body);
        const bool success = envelope.code == 200 && envelope.data.has_value();
        try {
            const json::Node payload = services::ruoyi_data_or_error(std::move(envelope));
            check(success, "a failed envelope gave a payload");
            (void)payload.compact();
        } catch (const AppError&) {
            check(!success, "a successful envelope gave an error");
        }
    } catch (const json::Error&) {}
    read_list(body, services::cloud_song_vo_record());
    read_list(body, services::playlist_vo_record());
    read_list(body, services::artist_vo_record());
    read_list(body, services::rank_vo_record());
    read_list(body, services::dict_data_dto_record());
    read_list(body, services::music_playlist_record());
    read_list(body, services::music_playlist_song_record());
    read_list(body, services::music_favorite_record());
    return 0;
}
