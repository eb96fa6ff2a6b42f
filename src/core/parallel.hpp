#pragma once
// Splitting independent work over a few threads: large lists (a library of tens of thousands of
// tracks) are checked and written in pieces at once.

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace quillora {

/// Calls fn(piece, begin, end) for consecutive pieces of [0, count), each of at least
/// `min_per_piece` items, on as many threads as there are processors (the calling thread takes
/// the first piece), and returns the number of pieces once all are done. When no thread can be
/// started, the calling thread does the rest itself. fn must not throw.
template <class F>
std::size_t for_each_piece(std::size_t count, std::size_t min_per_piece, F&& fn) {
    const std::size_t wanted = count / std::max<std::size_t>(1, min_per_piece);
    const std::size_t pieces =
        std::max<std::size_t>(1, std::min<std::size_t>(wanted, std::max(1u, std::thread::hardware_concurrency())));
    const std::size_t size = (count + pieces - 1) / pieces;
    if (pieces == 1) {
        fn(std::size_t{0}, std::size_t{0}, count);
        return 1;
    }
    std::vector<std::thread> threads;
    std::size_t piece = 1;
    try {
        for (; piece < pieces; ++piece)
            threads.emplace_back(fn, piece, std::min(count, piece * size), std::min(count, (piece + 1) * size));
    } catch (const std::system_error&) {
        for (std::size_t rest = piece; rest < pieces; ++rest)
            fn(rest, std::min(count, rest * size), std::min(count, (rest + 1) * size));
    }
    fn(std::size_t{0}, std::size_t{0}, std::min(count, size));
    for (std::thread& t : threads) t.join();
    return pieces;
}

}  // namespace quillora
