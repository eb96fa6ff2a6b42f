// JSON text as the service or the page may send it: the tree reader, then every record
// descriptor over the same tree, and the helpers that take apart untyped replies.
//
// Checks: only json::Error (or AppError where documented) leaves the readers; every value's end
// lies inside the text; a value written out and read again writes out the same.

#include <functional>
#include <string>

#include "core/app_error.hpp"
#include "core/json_read.hpp"
#include "fuzz_support.hpp"
#include "services/account.hpp"
#include "services/online_songs.hpp"
#include "services/play_queue.hpp"
#include "services/records/catalog_records.hpp"
#include "services/records/collection_records.hpp"
#include "services/records/history_records.hpp"
#include "services/records/song_records.hpp"

using namespace quillora;
using fuzzing::check;

namespace {

// Parses the fuzz input as a JSON tree and stops quietly when the text is not JSON. It then checks
// each node's end offset against the text's length and checks that compact output reads back to
// the same text. The same tree goes through each record reader, and results that have a writer are
// written out again. Finally the untyped-reply helpers run over it. Only json::Error, plus
// AppError where caught, is swallowed; any other exception escapes the target and is reported.
void check_ends(const json::Node& node, std::size_t size) {
    // Iterative, so that a deep tree the reader accepted does not overflow the check's stack.
    std::vector<const json::Node*> todo{&node};
    // Children are pushed and popped from one vector, so nodes are visited depth-first in no fixed
    // order; that is fine because each node is checked on its own.
    while (!todo.empty()) {
        const json::Node* n = todo.back();
        todo.pop_back();
        check(n->end <= size, "value ends past the text");
        for (const json::Node& item : n->items) todo.push_back(&item);
        for (const auto& member : n->members) todo.push_back(&member.second);
    }
}

// Swallows only json::Error, so any other exception from read or write escapes; write runs only
// when the read succeeded.
template <class T>
void read_as(const json::Record<T>& record, const json::Node& root, const json::Context& ctx,
             const std::function<void(const T&)>& write = {}) {
    try {
        const T value = record.read(root, ctx);
        if (write) write(value);
    } catch (const json::Error&) {}
}

template <class T>
void read_and_write(const json::Record<T>& record, const json::Node& root, const json::Context& ctx) {
    // The dump's text is discarded: only that writing a value just read does not throw matters.
    read_as<T>(record, root, ctx, [](const T& value) { (void)json::dump(services::to_json(value)); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzzing::as_text(data, size);
    json::Node root;
    try {
        root = json::parse(text);
    } catch (const json::Error&) {
        return 0;
    }
    check_ends(root, text.size());

    // A json::Error here is reported as broken, not swallowed, because text the writer produced
    // must always parse.
    const std::string once = root.compact();
    try {
        const std::string twice = json::parse(once).compact();
        check(once == twice, "written value reads back differently", once);
    } catch (const json::Error& e) {
        fuzzing::broken("written value does not read back", e.what());
    }
    (void)json::describe(root);
    (void)json::number_to_text(root);

    // One context over the original text serves every reader below.
    const json::Context ctx(text);
    read_and_write(services::dict_data_dto_record(), root, ctx);
    read_and_write(services::playlist_vo_record(), root, ctx);
    read_and_write(services::artist_vo_record(), root, ctx);
    read_and_write(services::rank_vo_record(), root, ctx);
    read_and_write(services::music_playlist_record(), root, ctx);
    read_and_write(services::music_playlist_song_record(), root, ctx);
    read_and_write(services::music_favorite_record(), root, ctx);
    read_and_write(services::cloud_song_candidate_record(), root, ctx);
    // These records get no writer: they are only read.
    read_as(services::music_record_play_input_record(), root, ctx);
    read_as(records::schema_for<db::PlayerSnapshot>().reader(), root, ctx);
    read_as(records::schema_for<services::SavePlayQueueInput>().reader(), root, ctx);
    read_as(services::music_login_input_record(), root, ctx);
    read_as(services::music_auth_token_record(), root, ctx);
    read_as(services::ruoyi_user_info_record(), root, ctx);
    // The fixed base address gives to_cloud_song_candidates something to build against, so the
    // candidate path and its serializer are reached.
    read_as<services::CloudSongVo>(services::cloud_song_vo_record(), root, ctx, [](const services::CloudSongVo& vo) {
        auto candidates = services::to_cloud_song_candidates({vo}, "http://127.0.0.1:5504/");
        (void)json::dump(services::serialize_cloud_song_candidates(candidates));
    });

    // The same root serves as both arguments; json::Error and AppError are both tolerated.
    try {
        (void)json::dump(services::serialize_play_histories(root, root));
    } catch (const json::Error&) {
    } catch (const AppError&) {}
    (void)services::created_playlist_text(root);
    (void)services::generic_compact(root);
    try {
        (void)services::imported_playlist_id(root);
    } catch (const AppError&) {}
    (void)services::read_song_reply(text);
    return 0;
}
