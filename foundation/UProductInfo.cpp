#include "foundation/UProductInfo.h"

namespace quorvina {

std::uint8_t CurrentProduct = 0;
std::uint8_t CurrentEdition = 0;
std::uint8_t CurrentStage = 0;

void SetAgentProductIdentity()
{
    CurrentProduct = kAgentProduct;
    CurrentEdition = 0;
    CurrentStage = 9;
}

QString ProductKey(std::uint8_t product)
{
    return product == kAgentProduct ? QStringLiteral("QuorvinaAgent2008") : QString();
}

QString GetRegistryRoot() { return QStringLiteral("\\SOFTWARE\\Norvane\\") + ProductKey(CurrentProduct); }

QString GetProductTitle()
{
    return CurrentProduct == kAgentProduct ? QStringLiteral("Norvane Quorvina Agent 2008") : QString();
}

QString GetApplicationTitle() { return GetProductTitle(); }

// Edition 0 and stage 9 are the empty entries of their tables; the others name editions
// and pre-release stages of other products of the family.
QString GetEditionText() { return {}; }
QString GetStageText() { return {}; }

} // namespace quorvina
