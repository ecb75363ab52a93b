#pragma once
// Which product of the family this program is, and what follows from it: the registry
// root and the titles.

#include <QString>

#include <cstdint>

namespace quorvina {

// The agent's row of the family's product table.
inline constexpr std::uint8_t kAgentProduct = 32;

// Set by the program body first thing (CurrentProduct 32, edition 0, stage 9); 0 until then.
extern std::uint8_t CurrentProduct;
extern std::uint8_t CurrentEdition;
extern std::uint8_t CurrentStage;

// Sets the agent's identity: product 32, edition 0, stage 9.
void SetAgentProductIdentity();

// The product key of a product number ("QuorvinaAgent2008" for the agent; other rows are
// of no use to this program and have an empty key).
QString ProductKey(std::uint8_t product);
// "\SOFTWARE\Norvane\" + the product key of CurrentProduct, no trailing backslash.
QString GetRegistryRoot();
QString GetProductTitle();
QString GetApplicationTitle();
// The edition and stage texts of the current identity (both empty for the agent).
QString GetEditionText();
QString GetStageText();

} // namespace quorvina
