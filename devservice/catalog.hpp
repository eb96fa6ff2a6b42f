#pragma once
// The development service's small generated catalog: songs with Chinese and English names whose
// audio is real, short WAV files synthesised when the service starts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devservice {

struct Song {
    std::string id;
    std::string name;
    std::string artist;
    std::string album;
    int duration_seconds;
    double tone_hz;     ///< the note the audio plays
    std::string audio;  ///< the WAV file's bytes
};

/// The catalog, built on first use.
const std::vector<Song>& catalog();
/// A mono 16-bit PCM WAV file of a tone that fades in and out.
std::string make_wav(double tone_hz, int seconds, int sample_rate = 8000);
/// A mono 16-bit PCM WAV file of a whole-hertz tone like make_wav's, too long to make at once:
/// its bytes are made as they are sent, so that the reply's head goes out at once and the body
/// costs little more than sending it.
class LongTone {
public:
    LongTone(int tone_hz, int seconds, int sample_rate = 8000);
    [[nodiscard]] std::size_t size() const;
    /// The file's bytes from `offset`, at most `length` of them.
    [[nodiscard]] std::string bytes(std::size_t offset, std::size_t length) const;

private:
    std::uint32_t m_samples;
    std::string m_head;
    std::string m_second;      ///< one second of the tone at full level, as the file holds it
    std::uint32_t m_fade = 0;  ///< samples at each end worked out one by one
    int m_tone_hz = 0;
    int m_sample_rate = 0;
};
/// A constant-bit-rate MPEG-1 Layer III file of silence (48 kHz mono, 64 kbit/s) without a
/// Xing or Info header, as plain encoders write them: a player learns its length only from the
/// bit rate and the file's size.
std::string make_plain_mp3(int seconds);
/// Where that file is served: 12 seconds of it.
inline constexpr const char* kPlainMp3Path = "/resource/plain/audio.mp3";
/// The path the song's audio is served under.
std::string audio_path(const Song& song);
/// The song ids of a public playlist of the catalog, in order; nullopt for any other id.
std::optional<std::vector<std::string>> public_playlist_songs(const std::string& id);

}  // namespace devservice
