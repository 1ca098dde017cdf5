#pragma once

#include <thread>
#include <type_traits>

// Runs `work` on a thread of its own and answers its result: blocking script calls are
// refused on the main thread, where the tests run.
template<class Work>
auto offMainThread(Work &&work)
{
    using Result = std::invoke_result_t<Work &>;
    if constexpr (std::is_void_v<Result>) {
        std::thread thread(work);
        thread.join();
    } else {
        Result result {};
        std::thread thread([&] { result = work(); });
        thread.join();
        return result;
    }
}
