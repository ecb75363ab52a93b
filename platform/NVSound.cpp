/*
 * Keeps the process-wide sound output, falling back to a silent one until another is installed.
 */
#include "platform/NVSound.h"

namespace quorvina {
namespace {
TSilentSound g_silent;
ISoundOutput *g_output = nullptr;
} // namespace

ISoundOutput &Sound() { return g_output ? *g_output : g_silent; }
void SetSound(ISoundOutput *output) { g_output = output; }

} // namespace quorvina
