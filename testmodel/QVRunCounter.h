#pragma once
// The run counter of tests with a run limit: one string value per test in the options key
// of the current user's registry. The value name is the test's TID and the data the count
// as decimal digits, each enciphered with the 16-bit-key text cipher under its own key.
// TTest::GetRunCount and TTest::IncRunCount (QVTest.h) are built on these.
//
// The two keys are part of the stored form: counts written by earlier runs must read
// back, so they never change (a golden test holds them).

#include <QString>

#include <cstdint>

namespace quorvina {

inline constexpr std::uint16_t kRunCountNameKey = 0x5C3A;
inline constexpr std::uint16_t kRunCountValueKey = 0x27E9;

// The registry value name of a test's count.
QString RunCountValueName(const QString &tid);
// The stored data of a count.
QString RunCountValueData(std::int32_t count);

// The count stored for a TID; 0 when the options key cannot be opened, the value is
// missing, has another type, does not decipher or is no number.
std::int32_t ReadRunCount(const QString &tid);
// Stores ReadRunCount(tid) + 1; failures are ignored.
void IncrementRunCount(const QString &tid);

} // namespace quorvina
