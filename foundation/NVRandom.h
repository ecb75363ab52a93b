#pragma once
// The one source of chance of the program: one generator seeded once per run. Injected
// wherever chance decides something, so tests can script it.

#include <cstdint>

namespace quorvina {

class IRandomSource {
public:
    virtual ~IRandomSource() = default;
    // A whole number from 0 to range - 1 (0 when range is not above 0).
    virtual std::int32_t RandomInt(std::int32_t range) = 0;
    // A real number from 0 (included) to 1 (excluded).
    virtual double RandomFloat() = 0;
};

// The source in force; never null (a generator seeded once from the system by default).
IRandomSource &RandomSource();
// Installs a source (not owned); nullptr restores the default.
void SetRandomSource(IRandomSource *source);

} // namespace quorvina
