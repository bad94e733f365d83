#pragma once

namespace suite {

// Registers the company database's stored procedures with the embedded
// engine (once; later calls do nothing).
void registerProcedures();

} // namespace suite
