/*
 * Turns one uniform draw into a plain or a weighted index, building both on the virtual uniform().
 * The draw comes from an engine seeded by the system or from a queue of prepared values.
 */
#include "core/base/random.h"

#include <algorithm>
#include <stdexcept>

namespace wobblet {

std::size_t Random::index(std::size_t n) {
    auto i = static_cast<std::size_t>(uniform() * static_cast<double>(n));
    // A draw just under 1 can round up to n in the product, hence the cap.
    return std::min(i, n - 1);
}

std::size_t Random::weighted(std::span<const double> weights) {
    double total = 0.0;
    for (double w : weights)
        total += w;
    double target = uniform() * total;
    double acc = 0.0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        acc += weights[i];
        // Strict, so zero weights are passed over: with {0, 2, 2} a draw of 0 gives index 1 and a
        // draw of 0.5 (target 2) gives index 2.
        if (target < acc)
            return i;
    }
    // Rounding at the top end: the last entry with a weight.
    for (std::size_t i = weights.size(); i-- > 0;)
        if (weights[i] > 0)
            return i;
    return 0;
}

SystemRandom::SystemRandom() {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd()};
    engine_.seed(seq);
}

double SystemRandom::uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

double ScriptedRandom::uniform() {
    if (draws_.empty())
        throw std::logic_error("ScriptedRandom: no draws left");
    double d = draws_.front();
    draws_.pop_front();
    return d;
}

Random& shared_random() {
    static SystemRandom instance;
    return instance;
}

} // namespace wobblet
