/* qvlib_api.h is a C header: this file includes it as C, so the build fails if it stops being one. */

#include "library/exports/qvlib_api.h"

/* A declaration of the header in the type a C caller writes for it. */
int32_t (*const qvlib_api_header_send_packet)(int32_t, const uint8_t*, int32_t) = 0;
