#pragma once
// Suite-wide helpers: in-memory tables, parameters, access rights, slip titles.

// Creates the in-memory tables of the session, empty.
void sfvtx_CreateMemTables();
