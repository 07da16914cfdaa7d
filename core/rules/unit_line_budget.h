#pragma once
// How much may wait on its way to the unit. Its line runs at 9600 bit/s, 8N1: 960 bytes a
// second, slower than any relay, so whatever is written faster waits in the serial layer.

#include <QtGlobal>

namespace kelvo {

inline constexpr qint64 unitLineBytesPerSecond = 960;
// A remote command the unit would run later than this after it arrived is refused: the remote
// acts on what it saw then, and a flood would stand between an OFF and the unit.
inline constexpr qint64 freshnessMs = 1000;

// How long the line takes to carry that many bytes, in whole milliseconds.
[[nodiscard]] constexpr qint64 unitLineMs(qint64 bytes)
{
    return bytes * 1000 / unitLineBytesPerSecond;
}

// More than about a second of line time waits.
[[nodiscard]] constexpr bool unitLineBacklogged(qint64 bytesWaiting)
{
    return bytesWaiting > unitLineBytesPerSecond;
}

} // namespace kelvo
