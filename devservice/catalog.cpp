/*
 * Builds the catalog's test audio and serves it. It makes WAV files of a sine tone that fades in
 * and out over 50 ms, and a long tone whose bytes are worked out for each range a client asks for.
 * It also makes a silent MP3 built from empty frames. make_wav and LongTone share wav_head,
 * fade_envelope and tone_sample, so both describe the same kind of file and the same tone.
 * catalog() builds the six songs and their audio once, on first call, and add_catalog_api calls it
 * while it registers the dev view and the audio routes.
 */
#include "catalog.hpp"

#include <algorithm>
#include <cmath>

#include "dev_server.hpp"

namespace devservice {

namespace {

// Appends the lowest `bytes` bytes of value, least significant first, as the RIFF format stores
// numbers.
void put_le(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Builds the 44-byte header of a mono 16-bit PCM file. There are two bytes per sample, so 8000
// samples give data_bytes 16000 and a RIFF size of 36 + 16000 = 16036, which is the file less its
// first 8 bytes.
std::string wav_head(std::uint32_t samples, int sample_rate) {
    const std::uint32_t data_bytes = samples * 2;
    std::string out;
    out.reserve(44);
    out += "RIFF";
    put_le(out, 36 + data_bytes, 4);
    out += "WAVEfmt ";
    put_le(out, 16, 4);  // fmt chunk size
    put_le(out, 1, 2);   // PCM
    put_le(out, 1, 2);   // mono
    put_le(out, static_cast<std::uint32_t>(sample_rate), 4);
    put_le(out, static_cast<std::uint32_t>(sample_rate * 2), 4);  // bytes per second
    put_le(out, 2, 2);                                            // block align
    put_le(out, 16, 2);                                           // bits per sample
    out += "data";
    put_le(out, data_bytes, 4);
    return out;
}

/// How loud sample i of `samples` is: the tone fades in and out over 50 ms.
double fade_envelope(std::uint32_t i, std::uint32_t samples, int sample_rate) {
    // At 8000 Hz the fade is 400 samples, so sample 100 gets 0.25. Near the end samples - i counts
    // down, and the last sample gets 1/400. In a file shorter than two fades, the second test
    // overrides the first.
    const double fade = sample_rate * 0.05;
    double envelope = 1.0;
    if (i < fade) envelope = i / fade;
    if (samples - i < fade) envelope = (samples - i) / fade;
    return envelope;
}

std::int16_t tone_sample(double tone_hz, std::uint32_t i, double envelope, int sample_rate) {
    // 0.3 of full scale times the envelope, truncated toward zero to int16, so a peak at full
    // level is 9830.
    return static_cast<std::int16_t>(0.3 * envelope * std::sin(2.0 * M_PI * tone_hz * i / sample_rate) * 32767);
}

}  // namespace

std::string make_wav(double tone_hz, int seconds, int sample_rate) {
    const auto samples = static_cast<std::uint32_t>(sample_rate * seconds);
    std::string out = wav_head(samples, sample_rate);
    out.reserve(out.size() + std::size_t{samples} * 2);
    // Each int16 passes through uint16, so put_le writes its two's-complement bytes.
    for (std::uint32_t i = 0; i < samples; ++i)
        put_le(out,
               static_cast<std::uint16_t>(tone_sample(tone_hz, i, fade_envelope(i, samples, sample_rate), sample_rate)),
               2);
    return out;
}

// m_head is built from m_samples, which works because m_samples is declared first in the class.
// m_fade is one more than the fade length (401 at 8000 Hz), so the copied full-level span starts
// where fade_envelope already gives 1. For example, 220 Hz for 1250 s gives 10,000,000 samples.
LongTone::LongTone(int tone_hz, int seconds, int sample_rate)
    : m_samples(static_cast<std::uint32_t>(sample_rate) * static_cast<std::uint32_t>(seconds)),
      m_head(wav_head(m_samples, sample_rate)),
      m_fade(static_cast<std::uint32_t>(sample_rate * 0.05) + 1),
      m_tone_hz(tone_hz),
      m_sample_rate(sample_rate) {
    // A whole number of hertz makes a whole number of periods a second, so that one second of
    // samples repeats without a seam; only the fades are worked out sample by sample.
    m_second.reserve(static_cast<std::size_t>(sample_rate) * 2);
    // One second at envelope 1.0, stored as the file's bytes: 8000 samples make 16000 bytes.
    for (int i = 0; i < sample_rate; ++i)
        put_le(m_second,
               static_cast<std::uint16_t>(tone_sample(tone_hz, static_cast<std::uint32_t>(i), 1.0, sample_rate)), 2);
}

// Header plus two bytes per sample: 44 + 20,000,000 for the 1250 s tone.
std::size_t LongTone::size() const { return m_head.size() + std::size_t{m_samples} * 2; }

// Fills [offset, min(size, offset + length)) in pieces. Header bytes come first; sample bytes are
// then either worked out one at a time inside the fades or copied from m_second. An offset at or
// past the end gives an empty string.
std::string LongTone::bytes(std::size_t offset, std::size_t length) const {
    const std::size_t end = std::min(size(), offset + length);
    std::string out;
    out.reserve(end > offset ? end - offset : 0);
    // Where the fade-out begins, counted in bytes of the samples.
    const std::size_t fade_out = (std::size_t{m_samples} - m_fade) * 2;
    while (offset < end) {
        if (offset < m_head.size()) {
            const std::size_t n = std::min(end, m_head.size()) - offset;
            out.append(m_head, offset, n);
            offset += n;
            continue;
        }
        const std::size_t at = offset - m_head.size();
        // Inside a fade each byte is made alone. The sample i = at / 2 is rebuilt, and an even at
        // takes its low byte and an odd one its high byte. A range may therefore start or end in
        // the middle of a sample.
        if (at < std::size_t{m_fade} * 2 || at >= fade_out) {
            const auto i = static_cast<std::uint32_t>(at / 2);
            const auto value = static_cast<std::uint16_t>(
                tone_sample(m_tone_hz, i, fade_envelope(i, m_samples, m_sample_rate), m_sample_rate));
            out += static_cast<char>(at % 2 == 0 ? value & 0xFF : value >> 8);
            ++offset;
            continue;
        }
        // Full-level bytes repeat every second. n stops at whichever comes first: the end of the
        // stored second, the end of the request, or the start of the fade-out. The loop then goes
        // on from there.
        const std::size_t in_second = at % m_second.size();
        const std::size_t n = std::min({m_second.size() - in_second, end - offset, fade_out - at});
        out.append(m_second, in_second, n);
        offset += n;
    }
    return out;
}

std::string make_plain_mp3(int seconds) {
    // Frame header: sync, MPEG-1, Layer III, no CRC; 64 kbit/s, 48 kHz, no padding; mono. Each
    // frame holds 1152 samples in 144 * 64000 / 48000 = 192 bytes; side information and main
    // data all zero decode as silence.
    constexpr unsigned char kHeader[4] = {0xFF, 0xFB, 0x54, 0xC0};
    constexpr std::size_t kFrameBytes = 192;
    // One frame more than the whole frames in the time asked for. For example, 12 s give 12 *
    // 48000 / 1152 = 500 frames, plus 1 makes 501, or 96192 bytes.
    const std::size_t frames = static_cast<std::size_t>(seconds) * 48000 / 1152 + 1;
    // All zeros first; the loop then writes the four header bytes at the start of every frame.
    std::string out(frames * kFrameBytes, '\0');
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t i = 0; i < 4; ++i) out[f * kFrameBytes + i] = static_cast<char>(kHeader[i]);
    return out;
}

const std::vector<Song>& catalog() {
    // A function-local static, so it is built once, and safely if several threads ask at the same
    // time. Each WAV uses the default 8000 Hz, so a 3 s song is 44 + 48000 bytes.
    static const std::vector<Song> songs = [] {
        std::vector<Song> out = {
            {"1001", "春日序曲", "林晓", "四季", 3, 261.63, {}},
            {"1002", "夜空中的灯塔", "林晓", "四季", 4, 293.66, {}},
            {"1003", "山间小路", "陈默", "远方", 3, 329.63, {}},
            {"1004", "Morning Drive", "Nova Lane", "Open Roads", 3, 349.23, {}},
            {"1005", "Quiet Harbor", "Nova Lane", "Open Roads", 4, 392.00, {}},
            {"1006", "Paper Planes", "The Lanterns", "Daydreams", 3, 440.00, {}},
        };
        for (Song& song : out) song.audio = make_wav(song.tone_hz, song.duration_seconds);
        return out;
    }();
    return songs;
}

std::string audio_path(const Song& song) { return "/resource/audio/" + song.id + ".wav"; }

// Calling catalog() here builds all the audio when the routes are registered rather than on the
// first request.
void add_catalog_api(DevServer& server) {
    (void)catalog();
    server.dev_view("catalog", [] {
        Json out = Json::array();
        for (const Song& song : catalog())
            out.push_back({{"id", song.id},
                           {"name", song.name},
                           {"artist", song.artist},
                           {"album", song.album},
                           {"duration", song.duration_seconds},
                           {"audioPath", audio_path(song)},
                           {"audioBytes", song.audio.size()}});
        return out;
    });
    server.get(kPlainMp3Path, [](const httplib::Request&, httplib::Response& res, std::size_t) {
        // Built on the first request for it and kept for the rest of the process.
        static const std::string mp3 = make_plain_mp3(12);
        res.set_header("Accept-Ranges", "bytes");
        res.set_content(mp3, "audio/mpeg");
    });
    // Served whole or by byte ranges (httplib answers Range requests with 206 and Content-Range).
    server.get(R"(/resource/audio/(\w+)\.wav)", [](const httplib::Request& req, httplib::Response& res, std::size_t) {
        // Linear search by the id captured by (\w+). An unknown id answers a 404 envelope with
        // HTTP status 404.
        for (const Song& song : catalog()) {
            if (song.id != req.matches[1]) continue;
            res.set_header("Accept-Ranges", "bytes");
            res.set_content(song.audio, "audio/wav");
            return;
        }
        DevServer::reply(res, {{"code", 404}, {"msg", "音频不存在"}, {"data", nullptr}}, 404);
    });
}

}  // namespace devservice
