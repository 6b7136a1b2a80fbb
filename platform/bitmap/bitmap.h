#pragma once

/* A 32-bit bitmap owned by the caller, standing in for the platform's bitmap objects at the shared
 * library's boundary (GetImage, SetImage). Plain C so that both sides can describe their own pixels;
 * the library copies into or out of them and keeps no pointer after the call. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QvBitmap {
    int32_t width;   /* pixels per row */
    int32_t height;  /* rows; negative: the first row in memory is the top one, positive: the bottom one */
    int32_t stride;  /* bytes from one row in memory to the next, at least 4 x width */
    uint8_t* pixels; /* 4 bytes a pixel: blue, green, red and one that the picture ignores */
} QvBitmap;

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus

namespace qvbitmap {

inline int64_t Rows(const QvBitmap& bitmap) {
    return bitmap.height < 0 ? -int64_t{bitmap.height} : int64_t{bitmap.height};
}

// A bitmap that can be read or written: some pixels, and rows long enough for its width.
inline bool IsUsable(const QvBitmap* bitmap) {
    return bitmap && bitmap->pixels && bitmap->width > 0 && bitmap->height != 0 &&
           int64_t{bitmap->stride} >= int64_t{bitmap->width} * 4;
}

// The first byte of row y counted from the top of the picture, whichever way the rows are stored.
inline uint8_t* RowFromTop(const QvBitmap& bitmap, int64_t y) {
    const int64_t stored = bitmap.height < 0 ? y : Rows(bitmap) - 1 - y;
    return bitmap.pixels + stored * bitmap.stride;
}

}  // namespace qvbitmap

#endif
