#pragma once
// Number of operator new calls in this process so far (counted by bench_main.cpp).
long long allocations_so_far();
