/*
 * Supplies random numbers through a replaceable pointer: RandomSource hands out the installed
 * source, or a Mersenne Twister generator when none is set.
 */
#include "foundation/NVRandom.h"

#include <random>

namespace quorvina {
namespace {

class TSystemRandom final : public IRandomSource {
public:
    TSystemRandom() : engine_(std::random_device{}()) {}
    std::int32_t RandomInt(std::int32_t range) override
    {
        if (range <= 0)
            return 0;
        // The distribution includes both ends, hence range - 1: a range of 6 gives 0 to 5.
        return std::uniform_int_distribution<std::int32_t>(0, range - 1)(engine_);
    }
    double RandomFloat() override { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

private:
    std::mt19937 engine_;
};

IRandomSource *g_source = nullptr;

} // namespace

IRandomSource &RandomSource()
{
    static TSystemRandom systemRandom;
    return g_source ? *g_source : systemRandom;
}

void SetRandomSource(IRandomSource *source) { g_source = source; }

} // namespace quorvina
