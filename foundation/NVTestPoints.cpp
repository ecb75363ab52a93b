/*
 * Keeps one process-wide hook pointer in an atomic; TestPoint loads it once, so the pointer tested
 * is the one called.
 */
#include "foundation/NVTestPoints.h"

#include <atomic>

namespace quorvina {
namespace {
std::atomic<TTestPointHook> testPointHook{nullptr};
} // namespace

void SetTestPointHook(TTestPointHook hook) { testPointHook.store(hook); }

void TestPoint(const char *point)
{
    if (const TTestPointHook hook = testPointHook.load())
        hook(point);
}

} // namespace quorvina
