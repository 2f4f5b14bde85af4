#include "platform/clock.h"

#include <ctime>

namespace pluvo {

LocalNow local_from_unix(int64_t unix, uint32_t nanos) {
    const auto t = static_cast<time_t>(unix);
    struct tm tm {};
    LocalNow now;
    now.unix = unix;
    now.nanos = nanos;
    if (localtime_r(&t, &tm) == nullptr) {
        // Out of the C library's range: fall back to UTC arithmetic.
        const int64_t days = unix >= 0 ? unix / 86400 : (unix - 86399) / 86400;
        now.date = civil_from_days(days);
        now.secs = static_cast<uint32_t>(unix - days * 86400);
        return now;
    }
    now.date = CivilDate{tm.tm_year + 1900, static_cast<uint8_t>(tm.tm_mon + 1),
                         static_cast<uint8_t>(tm.tm_mday)};
    // A leap second (tm_sec 60) is folded into the last second of the day.
    const int secs = tm.tm_hour * 3600 + tm.tm_min * 60 + (tm.tm_sec > 59 ? 59 : tm.tm_sec);
    now.secs = static_cast<uint32_t>(secs);
    return now;
}

}  // namespace pluvo
