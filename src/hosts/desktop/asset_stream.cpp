/*
 * Defines a GInputStream subclass that yields the bytes from first up to an exclusive end of an
 * open file descriptor. It reads with pread at its own position, so the descriptor's file offset
 * is neither used nor moved. It also implements GPollableInputStream and always reports itself
 * readable, so asynchronous reads are served at once. The stream owns the descriptor: close or
 * finalize closes it and sets it to -1, so it is closed only once.
 */
#include "hosts/desktop/asset_stream.hpp"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quillora::hosts {

namespace {

// The parent instance must stay the first member, because the functions below cast the GObject
// pointer straight to this struct.
struct RangeInputStream {
    GInputStream parent;
    int fd;
    // position is the absolute file offset of the next byte to read, and end is one past the last
    // byte.
    std::uint64_t position;
    std::uint64_t end;
};

struct RangeInputStreamClass {
    GInputStreamClass parent_class;
};

void range_pollable_init(GPollableInputStreamInterface* iface);

// Pollable, and always readable: GInputStream's asynchronous read (WebKit's way of pulling the
// body, a few KiB at a time) then reads at once instead of sending every piece through a worker
// thread and back, which made big files slow.
G_DEFINE_TYPE_WITH_CODE(RangeInputStream, range_input_stream, G_TYPE_INPUT_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_POLLABLE_INPUT_STREAM, range_pollable_init))

gssize range_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
    auto* self = reinterpret_cast<RangeInputStream*>(stream);
    // A count larger than the bytes left is cut to them. When nothing is left, returning 0 signals
    // end of stream.
    const std::uint64_t left = self->end - self->position;
    const gsize want = count < left ? count : static_cast<gsize>(left);
    if (want == 0) return 0;
    for (;;) {
        // A short read is allowed: position advances by what pread returned. If pread returns 0
        // before end, because the file got shorter, the stream reports end of stream.
        const ssize_t n = ::pread(self->fd, buffer, want, static_cast<off_t>(self->position));
        // A read interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            g_set_error(error, G_IO_ERROR, g_io_error_from_errno(errno), "%s", std::strerror(errno));
            return -1;
        }
        self->position += static_cast<std::uint64_t>(n);
        return n;
    }
}

gboolean range_close(GInputStream* stream, GCancellable*, GError**) {
    auto* self = reinterpret_cast<RangeInputStream*>(stream);
    // Setting -1 keeps finalize from closing the descriptor a second time.
    if (self->fd >= 0) ::close(self->fd);
    self->fd = -1;
    return TRUE;
}

void range_finalize(GObject* object) {
    auto* self = reinterpret_cast<RangeInputStream*>(object);
    if (self->fd >= 0) ::close(self->fd);
    self->fd = -1;
    // Chains up so that GInputStream's own finalize still runs.
    G_OBJECT_CLASS(range_input_stream_parent_class)->finalize(object);
}

gboolean range_can_poll(GPollableInputStream*) { return TRUE; }
gboolean range_is_readable(GPollableInputStream*) { return TRUE; }
GSource* range_create_source(GPollableInputStream* stream, GCancellable* cancellable) {
    // Never waited on, as the stream is always readable; a source that fires at once.
    GSource* base = g_timeout_source_new(0);
    GSource* source = g_pollable_source_new_full(stream, base, cancellable);
    // The pollable source keeps base as its child, so this reference can be dropped.
    g_source_unref(base);
    return source;
}
gssize range_read_nonblocking(GPollableInputStream* stream, void* buffer, gsize count, GError** error) {
    // Reads the same way as the blocking read, only without a cancellable.
    return range_read(G_INPUT_STREAM(stream), buffer, count, nullptr, error);
}

void range_pollable_init(GPollableInputStreamInterface* iface) {
    iface->can_poll = range_can_poll;
    iface->is_readable = range_is_readable;
    iface->create_source = range_create_source;
    iface->read_nonblocking = range_read_nonblocking;
}

void range_input_stream_class_init(RangeInputStreamClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = range_finalize;
    G_INPUT_STREAM_CLASS(klass)->read_fn = range_read;
    G_INPUT_STREAM_CLASS(klass)->close_fn = range_close;
}

// Runs inside g_object_new, before range_input_stream_new sets the real descriptor, so a stream
// that was never configured closes nothing.
void range_input_stream_init(RangeInputStream* self) { self->fd = -1; }

}  // namespace

GInputStream* range_input_stream_new(int fd, std::uint64_t first, std::uint64_t length) {
    auto* self = static_cast<RangeInputStream*>(g_object_new(range_input_stream_get_type(), nullptr));
    self->fd = fd;
    self->position = first;
    // For example, first 1000 and length 500 give end 1500, so the bytes read are 1000 through
    // 1499.
    self->end = first + length;
    return G_INPUT_STREAM(self);
}

}  // namespace quillora::hosts
