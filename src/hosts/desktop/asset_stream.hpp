#pragma once
// An input stream over one byte range of an open file: WebKit pulls it in pieces, so a song is
// never read into memory whole.

#include <cstdint>
#include <gio/gio.h>

namespace quillora::hosts {

/// Takes ownership of `fd`; the stream yields the bytes [first, first + length).
GInputStream* range_input_stream_new(int fd, std::uint64_t first, std::uint64_t length);

}  // namespace quillora::hosts
