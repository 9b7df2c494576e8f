#pragma once
// Number of operator new calls in this process so far (counted by bench_main.cpp).
long long allocations_so_far();

#include <functional>
// Runs `f` after the last benchmark, while the application still exists (servers to stop).
void bench_at_end(std::function<void()> f);
