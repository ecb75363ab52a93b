#include "testmodel/QVRunCounter.h"

#include "foundation/NVErrors.h"
#include "foundation/NVIdentifiers.h"
#include "foundation/USettings.h"
#include "testmodel/QVTest.h"

#include <limits>

namespace quorvina {

QString RunCountValueName(const QString &tid) { return EncryptTextKey16(tid, kRunCountNameKey); }

QString RunCountValueData(std::int32_t count) { return EncryptTextKey16(QString::number(count), kRunCountValueKey); }

std::int32_t ReadRunCount(const QString &tid)
{
    // The key is left open: the settings and other readers share the one options object.
    if (!OpenOptionsKey())
        return 0;
    try {
        const QString stored = ReadOptionString(RunCountValueName(tid), RunCountValueData(0));
        bool ok = false;
        const int count = DecryptTextKey16(stored, kRunCountValueKey).toInt(&ok, 10);
        return ok && count >= 0 ? count : 0;
    } catch (const ENVError &) {
        return 0; // another type, or data that does not decipher
    }
}

void IncrementRunCount(const QString &tid)
{
    const std::int32_t count = ReadRunCount(tid);
    if (count == std::numeric_limits<std::int32_t>::max() || !OpenOptionsKey())
        return;
    try {
        WriteOptionString(RunCountValueName(tid), RunCountValueData(count + 1));
    } catch (const ENVError &) {
        // a count that cannot be written stays as it was
    }
}

std::int32_t TTest::GetRunCount() const { return ReadRunCount(TID); }

void TTest::IncRunCount() const { IncrementRunCount(TID); }

} // namespace quorvina
