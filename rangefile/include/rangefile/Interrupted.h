// The one retry of a system call that a signal cut short: the call fails with EINTR when a
// signal handler ran while it waited, and is simply made again.
#pragma once

#include <cerrno>

namespace rangefile {

// Makes the call until it returns something other than a failure (a negative value) with errno
// EINTR. Not for close(), which Linux completes even when it reports EINTR.
template <class Call> auto RetryOnInterrupt(Call call) {
    decltype(call()) result;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

} // namespace rangefile
