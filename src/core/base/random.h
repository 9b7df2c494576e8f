#pragma once
// The one pseudo-random interface of the program. Core operations take an optional
// Random*; nullptr means the process-wide generator. Tests inject ScriptedRandom.

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <random>
#include <span>

namespace wobblet {

class Random {
public:
    virtual ~Random() = default;
    // Uniform real in [0, 1).
    virtual double uniform() = 0;
    // Uniform real in [a, b).
    double uniform(double a, double b) { return a + (b - a) * uniform(); }
    // Uniform index in [0, n); n must be positive.
    std::size_t index(std::size_t n);
    // Index drawn with probability weight / sum; weights must be non-negative with a positive sum.
    std::size_t weighted(std::span<const double> weights);
};

// Mersenne twister seeded from the system.
class SystemRandom final : public Random {
public:
    SystemRandom();
    explicit SystemRandom(unsigned long long seed) : engine_(seed) {}
    double uniform() override;

private:
    std::mt19937_64 engine_;
};

// Returns the given draws in order; throws std::logic_error when they run out, so a
// test that makes an unexpected draw fails loudly.
class ScriptedRandom final : public Random {
public:
    ScriptedRandom(std::initializer_list<double> draws) : draws_(draws) {}
    void push(double d) { draws_.push_back(d); }
    double uniform() override;
    std::size_t remaining() const { return draws_.size(); }

private:
    std::deque<double> draws_;
};

// The process-wide generator.
Random& shared_random();

// Either the given generator or the shared one.
inline Random& pick(Random* rng) { return rng ? *rng : shared_random(); }

} // namespace wobblet
